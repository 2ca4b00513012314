# Fails when the link graph in GRAPH has a cycle.
#
#   cmake -DGRAPH=<file> -P check_link_cycles.cmake
#
# GRAPH holds one library a line: its name, then the libraries it links,
# separated by spaces. A cycle is printed as "link cycle: a -> b -> a".

cmake_minimum_required(VERSION 3.25)

if(NOT GRAPH OR NOT EXISTS "${GRAPH}")
  message(FATAL_ERROR "link graph file not found: '${GRAPH}'")
endif()

file(STRINGS "${GRAPH}" graph_lines)
set(nodes "")
foreach(line IN LISTS graph_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REPLACE " " ";" fields "${line}")
  list(POP_FRONT fields node)
  list(APPEND nodes "${node}")
  set("deps_${node}" ${fields})
endforeach()

# Peel off libraries whose links are all peeled already; what is left
# lies on a cycle or leads into one.
set(left ${nodes})
set(peeled "")
set(progress TRUE)
while(progress)
  set(progress FALSE)
  set(still_left "")
  foreach(node IN LISTS left)
    set(ready TRUE)
    foreach(dep IN LISTS "deps_${node}")
      list(FIND nodes "${dep}" known)
      list(FIND peeled "${dep}" gone)
      if(NOT known EQUAL -1 AND gone EQUAL -1)
        set(ready FALSE)
        break()
      endif()
    endforeach()
    if(ready)
      list(APPEND peeled "${node}")
      set(progress TRUE)
    else()
      list(APPEND still_left "${node}")
    endif()
  endforeach()
  set(left ${still_left})
endwhile()

if(left)
  # Walk from a left library along links to left libraries until one
  # repeats: the walk from that library on is a cycle.
  list(GET left 0 node)
  set(path "")
  while(TRUE)
    list(FIND path "${node}" seen)
    if(NOT seen EQUAL -1)
      list(SUBLIST path ${seen} -1 cycle)
      list(APPEND cycle "${node}")
      list(JOIN cycle " -> " text)
      message(FATAL_ERROR "link cycle: ${text}")
    endif()
    list(APPEND path "${node}")
    foreach(dep IN LISTS "deps_${node}")
      list(FIND left "${dep}" on_cycle)
      if(NOT on_cycle EQUAL -1)
        set(node "${dep}")
        break()
      endif()
    endforeach()
  endwhile()
endif()

list(LENGTH nodes count)
message(STATUS "no link cycle among ${count} libraries")
