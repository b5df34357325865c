# mq_prefix_list(VAR COMMAND...): the library folders a script prints, one a
# line (scripts/static-libs --print, scripts/cross-libs --print), as a list
# in VAR; a script that fails stops the configuration with what it said.
function(mq_prefix_list var)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${err}")
  endif()
  string(REPLACE "\n" ";" out "${out}")
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
