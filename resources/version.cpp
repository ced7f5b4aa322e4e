// The version the launcher shows.
extern const char velmorantVersion[] = "0.1";
