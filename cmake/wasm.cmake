# Builds the core a second time, to WebAssembly, with Debian's emscripten, as a sub-build in
# build/wasm. Header-only libraries are copied to an include folder of their own first: adding
# /usr/include to an emscripten build would pull in the host's C library headers.
set(KORVANTA_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
if(NOT EXISTS ${KORVANTA_EMSCRIPTEN_TOOLCHAIN})
  message(WARNING "emscripten not found: the WebAssembly build is skipped (run scripts/setup)")
  return()
endif()

set(KORVANTA_WASM_INCLUDE ${CMAKE_BINARY_DIR}/wasm-include)
file(MAKE_DIRECTORY ${KORVANTA_WASM_INCLUDE})
foreach(dir nlohmann rapidjson fmt date stb fast_float)
  if(EXISTS /usr/include/${dir} AND NOT EXISTS ${KORVANTA_WASM_INCLUDE}/${dir})
    file(COPY /usr/include/${dir} DESTINATION ${KORVANTA_WASM_INCLUDE})
  endif()
endforeach()

include(ExternalProject)
# Debian's emscripten runs its JavaScript tools with Node and finds their modules only here.
set(KORVANTA_EM_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
ExternalProject_Add(korvanta_wasm_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/wasm
  CMAKE_COMMAND ${KORVANTA_EM_ENV} ${CMAKE_COMMAND}
  BUILD_COMMAND ${KORVANTA_EM_ENV} ${CMAKE_COMMAND} --build <BINARY_DIR>
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${KORVANTA_EMSCRIPTEN_TOOLCHAIN}
    -DCMAKE_BUILD_TYPE=Release
    -DKORVANTA_WERROR=${KORVANTA_WERROR}
    -DKORVANTA_TESTS=OFF -DKORVANTA_BENCH=OFF -DKORVANTA_DATA=OFF -DKORVANTA_WASM=OFF
    -DKORVANTA_WASM_INCLUDE=${KORVANTA_WASM_INCLUDE}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
set(KORVANTA_WASM_JS ${CMAKE_BINARY_DIR}/wasm/bin/korvanta_core.js)
