# spades_warnings(target): the project's warning set on one target.
function(spades_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SPADES_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
