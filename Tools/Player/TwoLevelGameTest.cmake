# End-to-end run of the headless player on the two-level sample game:
#   cmake -DDATA_TOOL=<zorva-data> -DPLAYER=<zorva-player> -DDESCRIPTION=<json> -DWORK=<folder>
#         -DSOURCE=<repository> -P TwoLevelGameTest.cmake
# Level 0 loads, Player is kept, level 1 ("Arena") replaces level 0 before frame 3;
# each frame is 0.06 s on a fixed clock with the 0.02 s fixed timestep.
file(REMOVE_RECURSE ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/../../Tests/Support/TemporaryHome.cmake)
# The game has no scripts, but an application's data folder always holds the
# script assemblies' folder: the player refuses to start without it.
file(MAKE_DIRECTORY ${WORK}/Data/Managed)
execute_process(COMMAND ${DATA_TOOL} build ${DESCRIPTION} ${WORK}/Data RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data failed (${status}): ${errors}")
endif()
# The game's primitives and materials use the built-in meshes and shaders.
execute_process(COMMAND ${DATA_TOOL} build Data/Descriptions/builtinResources.json ${WORK}/Data
                WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-data build of the built-in resources failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${PLAYER} --data ${WORK}/Data --headless --frames 4 --frame-time 0.06 --trace
                        --keep Player --load-level Arena --at-frame 3
                OUTPUT_VARIABLE out ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zorva-player exited with ${status}:\n${out}\n${errors}")
endif()

function(expect_text text)
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the player's output: ${text}\n---\n${out}")
  endif()
endfunction()

# The lines of frame n, from its header to the next frame's header (or the quit line).
function(frame_block n result)
  math(EXPR next "${n} + 1")
  string(FIND "${out}" "frame ${n}\n" begin)
  string(FIND "${out}" "frame ${next}\n" end)
  if(end EQUAL -1)
    string(FIND "${out}" "quit after" end)
  endif()
  if(begin EQUAL -1 OR end EQUAL -1)
    message(FATAL_ERROR "no frame ${n} in the player's output:\n${out}")
  endif()
  math(EXPR length "${end} - ${begin}")
  string(SUBSTRING "${out}" ${begin} ${length} block)
  set(${result} "${block}" PARENT_SCOPE)
endfunction()

expect_text("level 0 \"Main\" loaded; active game objects: Ground, Main Camera, Player, Sun, Weapon\n")
expect_text("level 1 \"Arena\" loaded; active game objects: Arena Camera, Gate, Lamp, Player, Tower, Weapon\n")
expect_text("quit after 4 frames\n")

# A steady frame, step by step, in the engine's order.
set(steps
    UpdateCursorInsideWindow PlayerPresentFrame GfxDevice::BeginFrame TimeManager::WaitForFrameInterval
    TimeManager::Update UpdateWebStreams PreloadManager::UpdatePreloading Scene::ExpireVisibility
    RenderBufferManager::GarbageCollect TextMeshGenerator2::GarbageCollect InputManager::Update
    "DelayedCallManager::RunDueCalls(4)" PhysicsManager::BeforeFixedSteps AudioManager::FixedUpdate
    FixedBehaviourManager AnimationManager::Update PhysicsManager::FixedStep "DelayedCallManager::RunDueCalls(1)"
    PhysicsManager::AfterFixedSteps GUIManager::DispatchInputEvents BehaviourManager
    "DelayedCallManager::RunDueCalls(2)" AnimationManager::Update PhysicsManager::AfterUpdate
    NetworkManager::NetworkUpdate MasterServerInterface::NetworkUpdate LateBehaviourManager
    "DelayedCallManager::RunDueCalls(2)" AudioManager::Update ParticleEmitter::UpdateAllParticleSystems
    PhysicsManager::BeforeRender Renderer::UpdateDirtyRenderers SkinnedMeshRenderer::UpdateAllSkinnedMeshes
    FlushQueuedSendMessages UpdateManager RenderManager::RenderOffscreenCameras RenderManager::RenderCameras
    GUIManager::Repaint "DelayedCallManager::RunDueCalls(32)" Scene::EndFrame GfxDevice::EndFrame
    ScreenManager::Update InputManager::EndFrame FrameBlockAllocator::Reset)
string(REPLACE ";" "\n  " expected "frame 2\n  ${steps}\n  fixed steps: 1\n")
frame_block(2 second)
if(NOT second STREQUAL expected)
  message(FATAL_ERROR "frame 2 is not in the engine's order:\n${second}\nexpected:\n${expected}")
endif()

# The first frame presents nothing; every later one presents once.
frame_block(1 first)
foreach(check "PlayerPresentFrame skipped\n" "fixed steps: 1\n")
  string(FIND "${first}" "${check}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "frame 1 lacks \"${check}\":\n${first}")
  endif()
endforeach()
string(FIND "${first}" "  PlayerPresentFrame\n" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "frame 1 presented a frame:\n${first}")
endif()

# 0.06 s frames on the 0.02 s fixed timestep: three fixed steps each, one before-steps call.
foreach(n 3 4)
  frame_block(${n} block)
  string(REGEX MATCHALL "PhysicsManager::FixedStep\n" fixed "${block}")
  string(REGEX MATCHALL "PhysicsManager::BeforeFixedSteps\n" before "${block}")
  list(LENGTH fixed fixedCount)
  list(LENGTH before beforeCount)
  string(FIND "${block}" "fixed steps: 3\n" at)
  if(NOT fixedCount EQUAL 3 OR NOT beforeCount EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "frame ${n} should take 3 fixed steps:\n${block}")
  endif()
endforeach()
remove_temporary_home()
