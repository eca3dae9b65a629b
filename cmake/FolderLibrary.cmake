# zyndra_folder_library(<name> <sources...>): the static library zyndra_<name> of the sources of the
# folder whose CMakeLists.txt calls it. Its headers are included as "<folder>/<file>.h" (the folder's path
# under the source tree), and only by code that links the library: its include root holds a link to that
# one folder and nothing else, and no target has the whole source tree on its include path. An include of a
# folder the code does not link therefore fails to compile, which is how the build keeps the folders'
# dependencies one way.
function(zyndra_folder_library name)
  set(target zyndra_${name})
  add_library(${target} STATIC ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# zyndra_refuse_links(<target> <regex>): stops the configuration when anything <target> links, directly or
# through the libraries it links, has a name matching <regex>.
function(zyndra_refuse_links target pattern)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(NOT link OR link MATCHES "^\\$<")
        continue()
      endif()
      string(REGEX REPLACE "^PkgConfig::" "" name "${link}")
      if(name MATCHES "^(${pattern})$")
        message(FATAL_ERROR "${target} must not link ${link} (reached through ${current})")
      endif()
      list(APPEND pending ${link})
    endforeach()
  endwhile()
endfunction()
