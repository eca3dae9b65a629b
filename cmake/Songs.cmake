# The three songs and their beatmaps are composed at build time by tools/compose_songs and written into
# data/songs/ of the run directory; nothing is checked in but the composer.
if(NOT TARGET PkgConfig::SNDFILE)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
endif()
find_package(Threads REQUIRED)

set(compose_dir ${CMAKE_CURRENT_LIST_DIR}/../tools/compose)
add_executable(compose_songs
  ${CMAKE_CURRENT_LIST_DIR}/../tools/compose_songs.cpp
  ${compose_dir}/chart.cpp
  ${compose_dir}/render.cpp
  ${compose_dir}/score.cpp
  ${compose_dir}/songs.cpp)
target_include_directories(compose_songs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tools)
# The charter places every object with the game's own rule for which side it flies in from.
target_link_libraries(compose_songs PRIVATE zyndra_beatmap PkgConfig::SNDFILE Threads::Threads)
set_target_properties(compose_songs PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(song_dir ${ZYNDRA_RUN_DIR}/data/songs)
set(marble_soda_dir "${song_dir}/704213 Zyndra Sound Lab - Marble Soda")
set(song_files
  ${song_dir}/BlendS/BlendS.wav
  "${song_dir}/BlendS/Zyndra Sound Lab - Blend S (Zyndra Charts) [Easy].osu"
  "${marble_soda_dir}/Marble Soda.wav"
  "${marble_soda_dir}/Zyndra Sound Lab - Marble Soda (Zyndra Charts) [Normal].osu"
  ${song_dir}/PokemonTheme/00_poketv1open.mp3
  "${song_dir}/PokemonTheme/Zyndra Sound Lab - Pokemon Theme (Zyndra Charts) [Normal].osu")
# DEPENDS on the executable target: the songs are rewritten whenever the composer is rebuilt.
add_custom_command(OUTPUT ${song_files}
  COMMAND compose_songs ${song_dir}
  DEPENDS compose_songs
  COMMENT "Composing the songs and their beatmaps into ${song_dir}"
  VERBATIM)
add_custom_target(songs ALL DEPENDS ${song_files})
