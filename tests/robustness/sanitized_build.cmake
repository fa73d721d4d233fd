# Configures and builds the sanitized build (the project in sanitized/)
# under the main build directory; run by CTest as the set-up of the
# sanitized unit tests and the fuzzing.
# Needs: SOURCE, BINARY, SOURCES_FILE, CXX, GENERATOR.
if(NOT CXX)
  message(FATAL_ERROR "clang++ was not found when the build was configured: run scripts/setup.sh")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_SOURCES_FILE=${SOURCES_FILE}
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the sanitized build in ${BINARY} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the sanitized build in ${BINARY} failed")
endif()
