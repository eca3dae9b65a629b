# Assembles build/run/: shaders copied, textures rendered from their SVG sources, fonts taken from
# Debian's font packages under the names the game asks for.
set(run_outputs)

file(GLOB shader_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shaders/*.glsl)
foreach(src IN LISTS shader_sources)
  get_filename_component(name ${src} NAME)
  set(out ${ZYNDRA_RUN_DIR}/shaders/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${out}
    DEPENDS ${src} VERBATIM)
  list(APPEND run_outputs ${out})
endforeach()

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
file(GLOB texture_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/textures/*.svg)
foreach(src IN LISTS texture_sources)
  get_filename_component(name ${src} NAME_WE)
  set(out ${ZYNDRA_RUN_DIR}/data/textures/${name}.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZYNDRA_RUN_DIR}/data/textures
    COMMAND ${RSVG_CONVERT} --format=png -o ${out} ${src}
    DEPENDS ${src} VERBATIM)
  list(APPEND run_outputs ${out})
endforeach()

# "Exo2-Light.ttf" is the light sans of the menus; "BigNoodleTooOblique.ttf" the condensed oblique HUD face.
set(ZYNDRA_MENU_FONT /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Light.ttf
    CACHE FILEPATH "TrueType font installed as data/fonts/Exo2-Light.ttf")
set(ZYNDRA_HUD_FONT /usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-BoldItalic.ttf
    CACHE FILEPATH "TrueType font installed as data/fonts/BigNoodleTooOblique.ttf")
foreach(pair "${ZYNDRA_MENU_FONT}|Exo2-Light.ttf" "${ZYNDRA_HUD_FONT}|BigNoodleTooOblique.ttf")
  string(REPLACE "|" ";" pair ${pair})
  list(GET pair 0 src)
  list(GET pair 1 name)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "Font ${src} not found: run tools/setup-debian.sh")
  endif()
  set(out ${ZYNDRA_RUN_DIR}/data/fonts/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${out}
    DEPENDS ${src} VERBATIM)
  list(APPEND run_outputs ${out})
endforeach()

add_custom_target(run_assets ALL DEPENDS ${run_outputs})
