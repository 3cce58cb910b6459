# The VST 3 SDK as Debian ships it inside the JUCE module sources.
set(KV_VST3_SDK_DIR "/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK"
    CACHE PATH "VST 3 SDK root (pluginterfaces, base, public.sdk)")
if(NOT EXISTS "${KV_VST3_SDK_DIR}/pluginterfaces/base/funknown.h")
  message(FATAL_ERROR "VST 3 SDK not found at ${KV_VST3_SDK_DIR}; install juce-modules-source-data")
endif()

set(_sdk "${KV_VST3_SDK_DIR}")
add_library(kv_vst3sdk STATIC
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  ${_sdk}/public.sdk/source/vst/vstpresetfile.cpp)
target_include_directories(kv_vst3sdk SYSTEM PUBLIC "${_sdk}")
target_compile_definitions(kv_vst3sdk PUBLIC RELEASE=1)
target_compile_options(kv_vst3sdk PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(kv_vst3sdk PUBLIC Threads::Threads)
# IIDs the packaged headers declare without defining (plug-in view, frame, Linux run loop).
target_sources(kv_vst3sdk PRIVATE ${PROJECT_SOURCE_DIR}/platform/plugview_iids.cpp)

# The SDK's hosting helpers (host application, messages, attribute lists), for our test host only.
add_library(kv_vst3sdk_hosting STATIC
  ${_sdk}/public.sdk/source/vst/hosting/hostclasses.cpp
  ${_sdk}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp)
target_compile_options(kv_vst3sdk_hosting PRIVATE -w)
target_link_libraries(kv_vst3sdk_hosting PUBLIC kv_vst3sdk)
