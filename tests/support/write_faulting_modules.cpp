// Writes modules whose gauge_install faults, for the command-line tests of the module guard:
// install-jumps-to-0.gau (its install routine jumps to address 0), install-hangs.gau (it loops
// forever), install-recurses.gau (it calls itself until the stack overflows),
// install-loses-its-stack.gau (it zeroes the stack pointer), install-returns-to-0.gau (it pops
// its return address and returns through its argument) and install-calls-slot-30.gau (it calls
// a service slot no module uses). Every command that runs module code
// installs the gauge first. Three more fault in the entry point, which the loader runs while it
// holds its lock: entry-divides-by-zero.gau, entry-recurses.gau and entry-hangs.gau. And
// install-zeroes-ebp.gau returns with its frame pointer zeroed; install-writes-services.gau writes
// into the services table it is lent.
// usage: write_faulting_modules FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "module_builder.h"

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> with_install(std::initializer_list<uint8_t> code) {
  zel::test::SyntheticModule m = zel::test::build_module();
  uint32_t at = m.at("gauge_install");
  for (uint8_t b : code) m.set8(at++, b);
  return m.file;
}

std::vector<uint8_t> with_entry(std::initializer_list<uint8_t> code) {
  zel::test::SyntheticModule m = zel::test::build_module();
  uint32_t at = m.at("entry");  // 8 bytes: mov eax, 1; ret 12
  for (uint8_t b : code) m.set8(at++, b);
  return m.file;
}

// gauge_install as built pushes its install argument and the background, loads the services
// table's address into EAX (bytes 9 to 13) and then calls the unused `slot` in its place.
std::vector<uint8_t> after_services_load(std::initializer_list<uint8_t> code) {
  zel::test::SyntheticModule m = zel::test::build_module();
  uint32_t at = m.at("gauge_install") + 14;
  for (uint8_t b : code) m.set8(at++, b);
  return m.file;
}

std::vector<uint8_t> with_unknown_service(uint8_t slot) {
  zel::test::SyntheticModule m = zel::test::build_module();
  uint32_t at = m.at("gauge_install") + 14;
  for (uint8_t b : {uint8_t{0xFF}, uint8_t{0x50}, static_cast<uint8_t>(4 * slot), uint8_t{0xC2}, uint8_t{0x04}, uint8_t{0x00}})
    m.set8(at++, b);  // call [eax + 4 * slot]; ret 4
  return m.file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_faulting_modules FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = write(dir + "/install-jumps-to-0.gau", with_install({0x31, 0xC0, 0xFF, 0xE0})) &&  // xor eax, eax; jmp eax
                  write(dir + "/install-hangs.gau", with_install({0xEB, 0xFE})) &&                    // jmp $
                  write(dir + "/install-recurses.gau", with_install({0xE8, 0xFB, 0xFF, 0xFF, 0xFF})) &&  // call $
                  write(dir + "/install-loses-its-stack.gau", with_install({0x31, 0xE4, 0xC3})) &&    // xor esp, esp; ret
                  // pop ecx; ret: drops its return address and returns to its argument, 0
                  write(dir + "/install-returns-to-0.gau", with_install({0x59, 0xC3})) &&
                  // call slot 30 of the services table, which no module uses
                  write(dir + "/install-calls-slot-30.gau", with_unknown_service(30)) &&
                  write(dir + "/entry-divides-by-zero.gau", with_entry({0x31, 0xC0, 0xF7, 0xF0})) &&  // xor eax, eax; div eax
                  write(dir + "/entry-recurses.gau", with_entry({0xE8, 0xFB, 0xFF, 0xFF, 0xFF})) &&       // call $
                  write(dir + "/entry-hangs.gau", with_entry({0xEB, 0xFE})) &&                            // jmp $
                  write(dir + "/install-zeroes-ebp.gau", with_install({0x31, 0xED, 0xC2, 0x04, 0x00})) &&  // xor ebp, ebp; ret 4
                  // mov [eax], al; ret 4: writes into the services table it is lent
                  write(dir + "/install-writes-services.gau", after_services_load({0x88, 0x00, 0xC2, 0x04, 0x00}));
  if (!ok) {
    std::fprintf(stderr, "write_faulting_modules: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
