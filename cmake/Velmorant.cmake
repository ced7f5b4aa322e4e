# Build functions shared by the subdirectories.

# Sources of a folder, so that adding a file needs no edit here.
function(vel_glob out dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# An EE program: a host executable over the simulated console, whose main is
# reached through the console's start-up (-Wl,--wrap=main), exporting its
# symbols to the IOP modules it loads; and its EE image NAME.ELF (or
# ELF_NAME.ELF) beside it, the segment at ADDRESS (default 0x100000) ending
# below LIMIT when given. The image's path is the target property VEL_ELF;
# the target NAME_elf builds it.
function(vel_ee_program name)
  cmake_parse_arguments(EE "" "ADDRESS;LIMIT;ELF_NAME" "" ${ARGN})
  if(NOT EE_ADDRESS)
    set(EE_ADDRESS 0x100000)
  endif()
  if(NOT EE_LIMIT)
    set(EE_LIMIT 0)
  endif()
  if(NOT EE_ELF_NAME)
    set(EE_ELF_NAME ${name})
  endif()
  add_executable(${name} ${EE_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE vel_sim)
  target_link_options(${name} PRIVATE -Wl,--wrap=main)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # Sanitizer builds are many times larger: they keep their symbols for the
  # reports and may pass LIMIT (nothing here runs from EE memory itself).
  set(strip --strip-all)
  if(VEL_SANITIZE)
    set(strip --strip-debug)
    set(EE_LIMIT 0)
  endif()
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${EE_ELF_NAME}.ELF)
  add_custom_command(OUTPUT ${elf}
    COMMAND ${CMAKE_STRIP} ${strip} -o ${elf}.host $<TARGET_FILE:${name}>
    COMMAND ee_wrap ${EE_ADDRESS} ${EE_LIMIT} ${elf}.host ${elf}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${elf}.host
    DEPENDS ${name} ee_wrap
    COMMENT "Wrapping ${name} as ${EE_ELF_NAME}.ELF" VERBATIM)
  add_custom_target(${name}_elf ALL DEPENDS ${elf})
  set_target_properties(${name} PROPERTIES VEL_ELF ${elf})
endfunction()

# Carries FILE as bytes in target TARGET: defines
#   extern const unsigned char SYMBOL[];  extern const unsigned int SYMBOL_size;
# (64-byte aligned, a NUL after the bytes; SIZE_NAME names the size instead).
# DEPENDS names targets that make FILE. Call it in the folder that defines
# TARGET.
function(vel_embed target file symbol)
  cmake_parse_arguments(EM "" "SIZE_NAME" "DEPENDS" ${ARGN})
  if(NOT EM_SIZE_NAME)
    set(EM_SIZE_NAME ${symbol}_size)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND embed_gen ${file} ${out} ${symbol} ${EM_SIZE_NAME}
    DEPENDS embed_gen ${file} ${EM_DEPENDS}
    COMMENT "Embedding ${symbol}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# One of the system's own IOP modules: a host shared object whose entry is
# int _start(int argc, char **argv); it calls the IOP surface of the program
# that loads it. The .so's path is $<TARGET_FILE:NAME>.
function(vel_iop_module name)
  add_library(${name} MODULE ${ARGN})
  target_link_libraries(${name} PRIVATE platform_iface)
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" NO_SONAME OFF)
  # -Bsymbolic: the module's own functions stay its own, whatever the program
  # that loads it exports.
  target_link_options(${name} PRIVATE -Wl,-soname,${name} -Wl,-Bsymbolic)
endfunction()
