# velv_layer(TARGET FOLDER SOURCES...): one layer of the engine, src/FOLDER,
# as the static library TARGET. Its headers are included as "FOLDER/Name.h",
# and only by the layer itself and by targets that link it: each layer's
# include root is a folder of its own in the build tree that holds one link,
# FOLDER, to src/FOLDER. An include of a layer that is not linked (a
# wrong-way include) finds no such file and fails to build. The target's
# property VELV_LAYER_ROOT is that folder, for a tool that needs a header of
# the layer but nothing else of the engine.
function(velv_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${root})
  set_target_properties(${target} PROPERTIES VELV_LAYER_ROOT ${root})
  target_link_libraries(${target} PRIVATE velv_warnings)
endfunction()
