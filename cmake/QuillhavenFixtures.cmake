# quillhaven_check_fixtures(<program>...): once every target exists, fails the configure when a
# program or any library it links, directly or through others, links the screen fixtures: a
# `*_screens` library or one of the tests' support libraries (`quillhaven_test_*`). Those are for
# tools/screenshots, the tests and the benchmarks only; the message names the chain of links.
# Uses quillhaven_target_links from QuillhavenLayers.cmake.

function(quillhaven_check_fixtures)
  set(errors "")
  foreach(program IN LISTS ARGN)
    if(NOT TARGET ${program})
      message(FATAL_ERROR "quillhaven_check_fixtures: no target ${program}")
    endif()
    # Breadth first, each target once; `via_<target>` keeps the chain that reached it.
    set(queue ${program})
    set(seen ${program})
    set(via_${program} ${program})
    while(queue)
      list(POP_FRONT queue target)
      quillhaven_target_links(${target} links)
      foreach(link IN LISTS links)
        if(link IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${link})
        set(via_${link} "${via_${target}} -> ${link}")
        if(link MATCHES "_screens$" OR link MATCHES "^quillhaven_test_")
          string(APPEND errors "\n  ${via_${link}}")
        else()
          list(APPEND queue ${link})
        endif()
      endforeach()
    endwhile()
  endforeach()
  if(errors)
    message(FATAL_ERROR "A program links the screen fixtures, which only tools/screenshots and "
                        "the tests may link:${errors}")
  endif()
endfunction()
