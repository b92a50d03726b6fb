# Each class lives whole in one library: no library may define a member function of a class
# that another library's headers declare (a member defined on a higher floor would make the
# lower library need a symbol of the higher one, and hides the class's floor from its reader).
#
# cmake -DNM=<nm> -DAREAS=<library file>=<dir>,<dir>...|... -P CheckClassFloors.cmake
# A library's classes are the classes and structs its folders' headers define at their top
# level; its definitions are the text symbols nm names in its archive (inline members and
# template instances, weak in every user, do not count). Fails naming every member found
# outside its class's library.
if(NOT NM OR NOT AREAS)
  message(FATAL_ERROR "usage: cmake -DNM=<nm> -DAREAS=<library>=<dir>,...|... -P CheckClassFloors.cmake")
endif()
string(REPLACE "|" ";" AREAS "${AREAS}")

set(libraries "")
foreach(area IN LISTS AREAS)
  string(FIND "${area}" "=" at)
  string(SUBSTRING "${area}" 0 ${at} library)
  math(EXPR from "${at} + 1")
  string(SUBSTRING "${area}" ${from} -1 dirs)
  string(REPLACE "," ";" dirs "${dirs}")
  list(APPEND libraries "${library}")
  foreach(dir IN LISTS dirs)
    file(GLOB headers "${dir}/*.h")
    foreach(header IN LISTS headers)
      file(STRINGS "${header}" lines REGEX "^(class|struct) +[A-Za-z_][A-Za-z0-9_]*( +final)?( *:.*)?( *\\{.*)?$")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^(class|struct) +([A-Za-z_][A-Za-z0-9_]*).*" "\\2" name "${line}")
        if(DEFINED owner_${name} AND NOT owner_${name} STREQUAL library)
          # One name declared by two libraries: which one a symbol means cannot be told.
          set(ambiguous_${name} TRUE)
        endif()
        set(owner_${name} "${library}")
      endforeach()
    endforeach()
  endforeach()
endforeach()

list(REMOVE_DUPLICATES libraries)
set(found "")
foreach(library IN LISTS libraries)
  execute_process(COMMAND ${NM} -C --defined-only "${library}" OUTPUT_VARIABLE symbols ERROR_QUIET
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z_][A-Za-z0-9_]*::[^\n]*" defined "${symbols}")
  foreach(symbol IN LISTS defined)
    string(REGEX REPLACE "^[0-9a-f]+ T ([A-Za-z_][A-Za-z0-9_]*)::.*" "\\1" class "${symbol}")
    if(DEFINED owner_${class} AND NOT ambiguous_${class} AND NOT owner_${class} STREQUAL library)
      string(REGEX REPLACE "^[0-9a-f]+ T " "" member "${symbol}")
      get_filename_component(here "${library}" NAME)
      get_filename_component(home "${owner_${class}}" NAME)
      string(APPEND found "\n  ${member} is defined in ${here}, but ${class} is a class of ${home}")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Members defined outside their class's library:${found}")
endif()
list(LENGTH libraries count)
message(STATUS "Every member is defined in its class's library (${count} libraries)")
