# Link libraries of the platform layer beyond the ones every build shares.
if(WIN32)
  # WinHTTP serves the HTTPS seam.
  target_link_libraries(vellora_platform PUBLIC winhttp)
  # The shell's links and pins are COM objects.
  target_link_libraries(vellora_platform PUBLIC ole32 oleaut32 shell32 uuid)
  # The installed voices of Windows speech.
  target_link_libraries(vellora_platform PUBLIC sapi)
  # The shell's Apps folder and an executable's version information; decomposition.
  target_link_libraries(vellora_platform PUBLIC version normaliz)
else()
  # libcurl's headers only: the HTTPS seam loads the library at its first request.
  target_include_directories(vellora_platform PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(vellora_platform PUBLIC ${CMAKE_DL_LIBS})
  # Compatibility decomposition for matching application names.
  find_package(ICU REQUIRED COMPONENTS uc)
  target_link_libraries(vellora_platform PUBLIC ICU::uc)
endif()

# The program's own updates: the server's root address and the publisher's Ed25519 public
# key (64 hexadecimal characters). A build without a key never asks for an update.
set(VELLORA_UPDATE_ROOT "https://updates.vellora.app/" CACHE STRING "Root address of the update server (https, ending in /)")
set(VELLORA_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of the update index's publisher, as hex")
set_property(SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/selfupdate/update_config.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
  "VELLORA_UPDATE_ROOT=\"${VELLORA_UPDATE_ROOT}\"" "VELLORA_UPDATE_PUBLIC_KEY=\"${VELLORA_UPDATE_PUBLIC_KEY}\"")
