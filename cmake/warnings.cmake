# menuvoice_warnings(target): the project's warning level, as errors when
# MENUVOICE_WERROR is on.
function(menuvoice_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${MENUVOICE_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                           $<$<BOOL:${MENUVOICE_WERROR}>:-Werror>)
  endif()
endfunction()
