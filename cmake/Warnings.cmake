# One place for the warning set; the program, the tests and the benchmarks link it.
add_library(brelvik_warnings INTERFACE)
if(MSVC)
  target_compile_options(brelvik_warnings INTERFACE /W4 $<$<BOOL:${BRELVIK_WERROR}>:/WX>)
else()
  target_compile_options(brelvik_warnings INTERFACE -Wall -Wextra -Wpedantic
    $<$<BOOL:${BRELVIK_WERROR}>:-Werror>
    # GCC 12 reports std::string appends as overlapping copies at -O2 (GCC bug 105329).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endif()
