# Maintainers' tools for signed self-updates (not installed with the launcher).
foreach(tool updater_keygen updater_sign)
  add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
  target_compile_options(${tool} PRIVATE -Wall -Wextra)
  target_link_libraries(${tool} PRIVATE mossbell_core)
endforeach()
