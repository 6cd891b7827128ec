# Every outside dependency comes from Debian's packages. JUCE's modules are compiled once, into
# korvane_juce, which every library, test and benchmark links.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(nlohmann_json 3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Debian's JUCE does not bundle its codecs, so they are linked from the system.
pkg_check_modules(KORVANE_SYS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl alsa
  freetype2 fontconfig x11 xext xrandr xinerama xcursor gl
  gtk+-3.0 webkit2gtk-4.0)
pkg_check_modules(KORVANE_JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(KORVANE_SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(KORVANE_WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(KORVANE_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(KORVANE_FFTW REQUIRED IMPORTED_TARGET fftw3f)

# Only the modules our code uses: each one is compiled in every build tree, the sanitizer trees
# included, so an unused module costs minutes of every clean build.
add_library(korvane_juce STATIC)
target_link_libraries(korvane_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats juce::juce_dsp
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::KORVANE_SYS
    Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(korvane_juce PUBLIC
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=1
  JUCE_USE_CURL=1
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1)
target_include_directories(korvane_juce PRIVATE ${KORVANE_JACK_INCLUDE_DIRS})
# The practice player reads MP3 backing tracks. Only the library's own compilation needs the switch
# (registerBasicFormats() lives there), so it stays out of the definitions every consumer sees.
target_compile_options(korvane_juce PRIVATE -DJUCE_USE_MP3AUDIOFORMAT=1)
# Consumers see the modules' headers as system headers (their warnings are not ours) and the same
# module definitions that the library was compiled with.
target_compile_definitions(korvane_juce INTERFACE $<TARGET_PROPERTY:korvane_juce,COMPILE_DEFINITIONS>)
target_include_directories(korvane_juce SYSTEM INTERFACE $<TARGET_PROPERTY:korvane_juce,INCLUDE_DIRECTORIES>)
set_target_properties(korvane_juce PROPERTIES UNITY_BUILD OFF)
