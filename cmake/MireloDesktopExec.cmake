# How a program path is written into a desktop entry's Exec key.

# One argument in the form the desktop entry's Exec key takes it: in double quotes with ", `, $ and \
# escaped when it holds a reserved character, "%" doubled, then every backslash doubled once more because
# the key's value is itself an escaped string.
function(mirelo_desktop_exec_argument out value)
  set(quote FALSE)
  foreach(reserved " " "\t" "\n" "\"" "'" "\\" ">" "<" "~" "|" "&" ";" "$" "*" "?" "#" "(" ")" "`")
    string(FIND "${value}" "${reserved}" at)
    if(at GREATER -1)
      set(quote TRUE)
    endif()
  endforeach()
  if(quote)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "%" "%%" value "${value}")
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
