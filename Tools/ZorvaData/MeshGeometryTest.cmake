# Builds a mesh described by its geometry and the built-in resources with
# zorva-data, then loads them back with zorva-data probe; a bad shape is refused.
#   cmake -DDATA_TOOL=<zorva-data> -DWORK=<folder> -DSOURCE=<repository> -P MeshGeometryTest.cmake
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
file(MAKE_DIRECTORY ${WORK}/Data)
file(WRITE ${WORK}/meshes.json [==[
{"files": [{"name": "meshes.assets", "objects": [
  {"name": "strip", "class": "Mesh", "pathID": 1, "fields": {"m_Name": "strip", "geometry": {
    "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]],
    "subMeshes": [{"strip": [0, 1, 2, 3]}],
    "uv": [[0, 0], [1, 0], [0, 1], [1, 1]]}}},
  {"name": "packed", "class": "Mesh", "pathID": 2, "fields": {"m_Name": "packed", "m_MeshCompression": 2, "geometry": {
    "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]],
    "subMeshes": [{"strip": [0, 1, 2, 3]}],
    "uv": [[0, 0], [1, 0], [0, 1], [1, 1]]}}}]}]}
]==])
execute_process(COMMAND ${DATA_TOOL} build ${WORK}/meshes.json ${WORK}/Data
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} probe ${WORK}/Data meshes.assets
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
set(expected "path ID 1: Mesh \"strip\" \\(instance ID [0-9]+\\) vertices 4 sub-meshes 1 triangles 2 channels 0x9 bounds \\(0.5, 0.5, 0\\) \\(0.5, 0.5, 0\\)")
if(NOT status EQUAL 0 OR NOT out MATCHES "${expected}")
  message(FATAL_ERROR "zorva-data probe (${status}) did not load the mesh back:\n${out}\n${errors}")
endif()
# Written compressed (its arrays empty, the packed form in their place), it expands to the same mesh.
set(expected "path ID 2: Mesh \"packed\" \\(instance ID [0-9]+\\) vertices 4 sub-meshes 1 triangles 2 channels 0x9 bounds \\(0.5, 0.5, 0\\) \\(0.5, 0.5, 0\\)")
if(NOT out MATCHES "${expected}")
  message(FATAL_ERROR "zorva-data probe did not expand the compressed mesh:\n${out}")
endif()
execute_process(COMMAND ${DATA_TOOL} dump ${WORK}/Data/meshes.assets
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT out MATCHES "\"m_MeshCompression\": 2")
  message(FATAL_ERROR "zorva-data dump (${status}) does not show the compression level:\n${out}\n${errors}")
endif()

# Bad shapes (a bone that names no transform, a size past a float's range)
# and bad geometry (vertices whose bounds overflow a float, colours the
# mesh's bytes would clamp): refused with the file and the object named, a
# failing exit, and no file written (not even the good one described before it).
set(square "\"vertices\": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], \"subMeshes\": [{\"triangles\": [0, 1, 2]}]")
set(skin "\"bindPoses\": [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]]")
set(weight "{\"weights\": [1, 0, 0, 0], \"bones\": [0, 0, 0, 0]}")
foreach(case "shape|\"bones\": [\"hips\"], \"parts\": [{\"primitive\": \"box\", \"size\": [1, 1, 1], \"bone\": \"hips\"}]|the bone \"hips\" names no Transform"
             "shape|\"parts\": [{\"primitive\": \"sphere\", \"size\": [1e39]}]|every size of the sphere must be above zero and a float"
             "geometry|\"vertices\": [[3.4e38, 0, 0], [-3.4e38, 0, 0], [0, 1, 0]], \"subMeshes\": [{\"triangles\": [0, 1, 2]}]|every \"vertices\" value must lie within 1.70141e\\+38 of the origin.*not \\[3.4e\\+?38,0,0\\] \\(entry 0\\)"
             "geometry|${square}, \"colors\": [[1, 1, 1, 1], [0, 1.5, 0, 1], [0, 0, 0, 1]]|every \"colors\" value must lie between 0 and 1, not \\[0,1.5,0,1\\] \\(entry 1\\)"
             "geometry|${square}, \"colors\": [[1, 1, 1, 1], [1, 1, 1, 1], [0, 0, -0.25, 1]]|every \"colors\" value must lie between 0 and 1"
             # Bone weights as the other arrays: a weight that no float holds, a bone index no index holds.
             "geometry|${square}, ${skin}, \"boneWeights\": [${weight}, ${weight}, {\"weights\": [1e39, 0, 0, 0], \"bones\": [0, 0, 0, 0]}]|every \"boneWeights\" weight must be a float, not 1e\\+39 \\(entry 2\\)"
             "geometry|${square}, ${skin}, \"boneWeights\": [${weight}, {\"weights\": [1, 0, 0, 0], \"bones\": [4294967296, 0, 0, 0]}, ${weight}]|every \"boneWeights\" bone must be an index from 0 to 2147483647, not 4294967296 \\(entry 1\\)")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 member)
  list(GET case 1 shape)
  list(GET case 2 expected)
  file(WRITE ${WORK}/badShape.json "{\"files\": [{\"name\": \"good.assets\", \"objects\": [{\"class\": \"Transform\"}]},
             {\"name\": \"shapes.assets\", \"objects\": [
    {\"name\": \"figure\", \"class\": \"Mesh\", \"fields\": {\"${member}\": {${shape}}}}]}]}")
  file(REMOVE_RECURSE ${WORK}/BadShape)
  execute_process(COMMAND ${DATA_TOOL} build ${WORK}/badShape.json ${WORK}/BadShape
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
  if(status EQUAL 0 OR NOT errors MATCHES "'shapes.assets', object 'figure' \\(Mesh\\): .*${expected}")
    message(FATAL_ERROR "zorva-data (${status}) did not refuse the bad ${member}:\n${out}\n${errors}")
  endif()
  if(EXISTS ${WORK}/BadShape/good.assets OR EXISTS ${WORK}/BadShape/shapes.assets)
    message(FATAL_ERROR "zorva-data wrote files of a description it refused")
  endif()
endforeach()

execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${DATA_TOOL} probe ${WORK}/Data "zorva default resources"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE errors)
foreach(line "Mesh \"Cube\" \\(instance ID [0-9]+\\) vertices 24 sub-meshes 1 triangles 12 channels 0xb"
             "Mesh \"New-Plane\"" "Mesh \"New-Sphere\"" "Mesh \"New-Capsule\"" "Mesh \"New-Cylinder\"")
  if(NOT out MATCHES "${line}")
    message(FATAL_ERROR "zorva-data probe (${status}) misses ${line}:\n${out}\n${errors}")
  endif()
endforeach()
remove_temporary_home()
