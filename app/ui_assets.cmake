# The interface build (npm), embedded as compressed assets in tessary_ui_assets:
# the desktop program and the test host serve the same files.
# The Node.js that build accepts (scripts/node-env.sh passes over older ones);
# its folder goes first on PATH for npm and for what npm runs.
execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/node-env.sh"
  OUTPUT_VARIABLE node_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE node_notes RESULT_VARIABLE node_rc)
if(NOT node_rc EQUAL 0)
  message(FATAL_ERROR "${node_notes}no Node.js the interface build accepts: run scripts/setup-deps.sh")
elseif(node_notes)
  message(STATUS "${node_notes}")
endif()
if(EXISTS "${node_dir}/npm")
  set(npm "${node_dir}/npm")
else()
  find_program(NPM_EXECUTABLE npm REQUIRED)
  set(npm "${NPM_EXECUTABLE}")
endif()

set(ui_dir "${PROJECT_SOURCE_DIR}/ui")
set(ui_dist "${CMAKE_CURRENT_BINARY_DIR}/ui-dist")
set(ui_stamp "${CMAKE_CURRENT_BINARY_DIR}/ui-build.stamp")
# Every source of the page, whichever folder it lives in.
file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS "${ui_dir}/*.ts" "${ui_dir}/*.tsx" "${ui_dir}/*.css")
list(FILTER ui_sources EXCLUDE REGEX "/(node_modules|dist|e2e)/|\\.test\\.tsx?$")
add_custom_command(OUTPUT "${ui_stamp}"
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${ui_dir} -DNPM=${npm} -DNODE_DIR=${node_dir} -DOUT_DIR=${ui_dist}
          -DSTAMP=${ui_stamp} -P "${CMAKE_CURRENT_SOURCE_DIR}/shell/build_ui.cmake"
  DEPENDS ${ui_sources} "${ui_dir}/index.html" "${ui_dir}/package.json" "${ui_dir}/package-lock.json"
          "${ui_dir}/vite.config.ts" "${ui_dir}/tsconfig.json" "${CMAKE_CURRENT_SOURCE_DIR}/shell/build_ui.cmake"
  COMMENT "Building the interface (npm)"
  VERBATIM)
add_library(tessary_ui_assets STATIC)
tessary_target_options(tessary_ui_assets)
target_link_libraries(tessary_ui_assets PUBLIC tessary_app)
tessary_embed_ui(tessary_ui_assets "${ui_dist}" "${ui_stamp}" embedded_asset_table)

