# menuvoice_warnings(target): the project's warning level, as errors when
# MENUVOICE_WERROR is on.
function(menuvoice_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${MENUVOICE_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${MENUVOICE_WERROR}>:-Werror>)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12.3)
    # GCC 12.1 and 12.2 (Debian 12's, native and MinGW) warn at -O2 of an
    # overlap inside std::string's own inlined copy when a short literal is
    # assigned to a string (GCC bug 105329): an overlap that cannot happen.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
