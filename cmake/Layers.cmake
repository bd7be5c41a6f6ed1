# velv_layer(TARGET FOLDER SOURCES... [HEADERS FOLDER] [PRIVATE HEADER...]):
# one layer of the engine, src/FOLDER, as the static library TARGET. Its
# headers are included as "FOLDER/Name.h", and only by the layer itself and
# by targets that link it: each layer's include roots are folders of their
# own in the build tree that hold links into src/. The public root, which
# targets that link the layer see, holds FOLDER (or, with PRIVATE, a link
# for each of FOLDER's files but those headers, which the layer keeps to
# itself). A platform library provides an interface kept elsewhere: with
# HEADERS its public root holds that folder only, and everything of FOLDER
# is its own; HEADERS_FROM names the folder that provides that interface on
# this platform when it is not that folder itself (Windows, whose Win32 is
# the system's). The private root, which only the layer's own sources see,
# holds FOLDER whole. An include of a layer that is not linked (a wrong-way
# include), or of a header a layer keeps to itself, finds no such file and
# fails to build. The target's properties VELV_LAYER_ROOT and
# VELV_LAYER_PRIVATE_ROOT are those folders, for a tool that needs a header
# of the layer but nothing else of the engine, and for the layer's own
# parts and tests (velv_layer_private).
function(velv_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 L "" "HEADERS;HEADERS_FROM" "PRIVATE")
  set(source ${PROJECT_SOURCE_DIR}/src)
  set(root ${PROJECT_BINARY_DIR}/layers/public/${target})
  set(own ${PROJECT_BINARY_DIR}/layers/private/${target})
  # Made anew each time, so a header that became private loses its link.
  file(REMOVE_RECURSE ${root} ${own})
  velv_layer_link(${own}/${folder} ${source}/${folder})
  if(L_HEADERS_FROM)
    velv_layer_link(${root}/${L_HEADERS} ${source}/${L_HEADERS_FROM})
  elseif(L_HEADERS)
    velv_layer_link(${root}/${L_HEADERS} ${source}/${L_HEADERS})
  elseif(L_PRIVATE)
    file(GLOB entries CONFIGURE_DEPENDS RELATIVE ${source}/${folder} ${source}/${folder}/*)
    list(REMOVE_ITEM entries ${L_PRIVATE} CMakeLists.txt)
    foreach(entry ${entries})
      velv_layer_link(${root}/${folder}/${entry} ${source}/${folder}/${entry})
    endforeach()
  else()
    velv_layer_link(${root}/${folder} ${source}/${folder})
  endif()
  add_library(${target} STATIC ${L_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PUBLIC ${root} PRIVATE ${own})
  set_target_properties(${target} PROPERTIES VELV_LAYER_ROOT ${root} VELV_LAYER_PRIVATE_ROOT ${own})
  target_link_libraries(${target} PRIVATE velv_warnings)
endfunction()

function(velv_layer_link link target)
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

# velv_layer_sources(TARGET FOLDER SOURCES...): sources of src/FOLDER built
# into the layer TARGET, whose own sources then see FOLDER's headers too:
# the parts of a platform's library that are the same on every platform.
function(velv_layer_sources target folder)
  get_target_property(own ${target} VELV_LAYER_PRIVATE_ROOT)
  velv_layer_link(${own}/${folder} ${PROJECT_SOURCE_DIR}/src/${folder})
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/)
  target_sources(${target} PRIVATE ${ARGN})
endfunction()

# velv_layer_private(TARGET LAYER): TARGET sees the headers LAYER keeps to
# itself. Only for the other half of one library split in two (the window
# part of the win32 kernel, the capture's encoder module) and for the tests
# of a layer's insides.
function(velv_layer_private target layer)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${layer},VELV_LAYER_PRIVATE_ROOT>)
endfunction()
