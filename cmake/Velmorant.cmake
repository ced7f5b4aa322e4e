# Build helpers shared by the subdirectories.

# Sources of a folder, so that adding a file needs no edit here.
function(vel_glob out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
