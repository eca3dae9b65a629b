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
