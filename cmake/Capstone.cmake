# Capstone 4.0.2, Debian's source package, for reading module code by disassembly: only its x86
# decoder, as a static library, for this machine and for 32-bit Windows alike (Debian ships no
# MinGW build of it). scripts/deps.sh fetches the source into third_party/capstone/; each build
# unpacks its own copy. Defines the target capstone_x86.
if(TARGET capstone_x86)
  return()
endif()

get_filename_component(_zel_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_cs_tarball "${_zel_root}/third_party/capstone/capstone_4.0.2.orig.tar.gz")
set(_cs_sha256 7c81d798022f81e7507f1a60d6817f63aa76e489aa4e7055255f21a22f5e526a)
if(NOT EXISTS "${_cs_tarball}")
  message(FATAL_ERROR "Capstone's source is not fetched (${_cs_tarball}): run scripts/deps.sh (or 'make')")
endif()
file(SHA256 "${_cs_tarball}" _cs_actual)
if(NOT _cs_actual STREQUAL _cs_sha256)
  message(FATAL_ERROR "${_cs_tarball} is not Debian's capstone 4.0.2 source (SHA-256 ${_cs_actual}): "
                      "delete it and run scripts/deps.sh again")
endif()

set(_cs_dir "${CMAKE_BINARY_DIR}/third_party/capstone-4.0.2")
if(NOT EXISTS "${_cs_dir}/cs.c")
  file(ARCHIVE_EXTRACT INPUT "${_cs_tarball}" DESTINATION "${CMAKE_BINARY_DIR}/third_party")
endif()

add_library(capstone_x86 STATIC
  ${_cs_dir}/cs.c
  ${_cs_dir}/MCInst.c
  ${_cs_dir}/MCInstrDesc.c
  ${_cs_dir}/MCRegisterInfo.c
  ${_cs_dir}/SStream.c
  ${_cs_dir}/utils.c
  ${_cs_dir}/arch/X86/X86Disassembler.c
  ${_cs_dir}/arch/X86/X86DisassemblerDecoder.c
  ${_cs_dir}/arch/X86/X86IntelInstPrinter.c
  ${_cs_dir}/arch/X86/X86Mapping.c
  ${_cs_dir}/arch/X86/X86Module.c)
target_include_directories(capstone_x86 SYSTEM PUBLIC ${_cs_dir}/include)
target_include_directories(capstone_x86 PRIVATE ${_cs_dir})
# x86 only, Intel syntax only, the C library's allocator.
target_compile_definitions(capstone_x86 PRIVATE CAPSTONE_HAS_X86 CAPSTONE_X86_ATT_DISABLE CAPSTONE_USE_SYS_DYN_MEM)
set_target_properties(capstone_x86 PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
target_compile_options(capstone_x86 PRIVATE -w)
