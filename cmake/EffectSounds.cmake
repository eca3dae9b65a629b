# The effect sounds are synthesised at build time by tools/make_effect_sounds and written into
# data/audio/ of the run directory; nothing is checked in but the generator.
if(NOT TARGET PkgConfig::SNDFILE)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
endif()

add_executable(make_effect_sounds ${CMAKE_CURRENT_LIST_DIR}/../tools/make_effect_sounds.cpp)
target_link_libraries(make_effect_sounds PRIVATE PkgConfig::SNDFILE)
set_target_properties(make_effect_sounds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(effect_sound_dir ${ZYNDRA_RUN_DIR}/data/audio)
set(effect_sound_files
  ${effect_sound_dir}/134768_player_hit.wav
  ${effect_sound_dir}/345551_enemy_Spawn.wav
  ${effect_sound_dir}/player_death_106595_119456.wav
  ${effect_sound_dir}/13750_198850_perfect_timing.wav
  ${effect_sound_dir}/13750_good_timing.aif
  ${effect_sound_dir}/13750__bad_timing.wav)
# DEPENDS on the executable target: the sounds are rewritten whenever the generator is rebuilt.
add_custom_command(OUTPUT ${effect_sound_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${effect_sound_dir}
  COMMAND make_effect_sounds ${effect_sound_dir}
  DEPENDS make_effect_sounds
  COMMENT "Synthesising effect sounds into ${effect_sound_dir}"
  VERBATIM)
add_custom_target(effect_sounds ALL DEPENDS ${effect_sound_files})
