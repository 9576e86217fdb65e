# The WebAssembly core, loaded in Node and compared with the native build.
add_executable(wasm_reference_values ${CMAKE_CURRENT_LIST_DIR}/reference_values.cpp)
target_link_libraries(wasm_reference_values PRIVATE korvanta_core)
target_include_directories(wasm_reference_values PRIVATE ${CMAKE_CURRENT_LIST_DIR})
if(KORVANTA_WASM AND KORVANTA_WASM_JS)
  add_test(NAME wasm.smoke COMMAND node ${CMAKE_CURRENT_LIST_DIR}/smoke.cjs ${KORVANTA_WASM_JS}
           $<TARGET_FILE:wasm_reference_values> ${KORVANTA_DATA_ROOT}/data)
endif()
