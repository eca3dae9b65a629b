# Runs the beatmap fuzzer briefly, seeded with every .osu file found under SHARED_SEEDS and REPO_SEEDS
# (a folder that does not exist is skipped). Also needs FUZZER, DICT, WORK_DIR and SECONDS.
set(corpus ${WORK_DIR}/corpus)
set(seeds ${WORK_DIR}/seeds)
file(REMOVE_RECURSE ${corpus} ${seeds})
file(MAKE_DIRECTORY ${corpus} ${seeds})

set(count 0)
foreach(dir IN ITEMS "${SHARED_SEEDS}" "${REPO_SEEDS}")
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
message(STATUS "Seeded with ${count} .osu files")

# New inputs go to the first folder; the seeds stay as they are.
execute_process(
  COMMAND ${FUZZER} ${corpus} ${seeds} -dict=${DICT} -max_total_time=${SECONDS} -rss_limit_mb=2048
          -timeout=10 -print_final_stats=1 -artifact_prefix=${WORK_DIR}/
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The beatmap fuzzer failed (${status}); the reproducer is in ${WORK_DIR}/")
endif()
