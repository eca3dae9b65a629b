# Runs a fuzzer briefly. Its seeds: every .osu file found under SHARED_SEEDS and REPO_SEEDS (a folder that
# is not given or does not exist is skipped), and what SEED_PROGRAM, when given, writes into the seed folder
# it is handed. Also needs FUZZER, DICT, WORK_DIR and SECONDS; NAME names the fuzzer in messages (default
# "beatmap").
if(NOT NAME)
  set(NAME beatmap)
endif()
set(corpus ${WORK_DIR}/corpus)
set(seeds ${WORK_DIR}/seeds)
file(REMOVE_RECURSE ${corpus} ${seeds})
file(MAKE_DIRECTORY ${corpus} ${seeds})

set(count 0)
foreach(dir IN ITEMS "${SHARED_SEEDS}" "${REPO_SEEDS}")
  if(dir STREQUAL "")
    continue()
  endif()
  if(NOT IS_DIRECTORY "${dir}")
    message(STATUS "No seed folder ${dir}: skipped")
    continue()
  endif()
  file(GLOB_RECURSE found "${dir}/*.osu")
  foreach(file IN LISTS found)
    # Numbered copies: two songs may use the same file name.
    file(COPY_FILE "${file}" "${seeds}/seed-${count}.osu")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(SHARED_SEEDS OR REPO_SEEDS)
  message(STATUS "Seeded with ${count} .osu files")
endif()

if(SEED_PROGRAM)
  execute_process(COMMAND ${SEED_PROGRAM} ${seeds} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SEED_PROGRAM} could not write the seeds (${status})")
  endif()
endif()

# New inputs go to the first folder; the seeds stay as they are.
execute_process(
  COMMAND ${FUZZER} ${corpus} ${seeds} -dict=${DICT} -max_total_time=${SECONDS} -rss_limit_mb=2048
          -timeout=10 -print_final_stats=1 -artifact_prefix=${WORK_DIR}/
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The ${NAME} fuzzer failed (${status}); the reproducer is in ${WORK_DIR}/")
endif()
