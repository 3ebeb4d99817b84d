/*
 * Reads a gauge module's x86 code with Capstone and never runs it. scan_code follows every direct
 * branch and call from a list of roots and records findings for instructions a Pentium lacks, for
 * paths that leave executable sections and for bytes that do not decode. service_call_argument
 * walks one routine in a straight line instead, tracking constants and stack offsets in
 * RoutineWalk until it meets the call through a wanted services slot, and then reads an argument
 * off the modelled stack. Both fetch bytes through code_at and decode through a Disassembler,
 * whose ok() has to be checked first.
 */
#include "code_scan.h"

#include <capstone/capstone.h>

#include <array>
#include <map>
#include <set>

#include "panel_services.h"

namespace zel::host {
namespace {

// Upper bounds that keep a hostile file from making the scan run long: a gauge's code is a few
// hundred instructions.
constexpr size_t kMaxInstructions = 1u << 18;
// Bounds the straight run that service_call_argument reads before it gives up without an answer.
constexpr size_t kMaxRoutineSteps = 512;

// One Capstone handle with instruction details, closed on leaving.
class Disassembler {
 public:
  // Leaves handle_ or insn_ null on failure instead of throwing, so a caller must ask ok() before
  // decoding.
  Disassembler() {
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle_) != CS_ERR_OK) {
      handle_ = 0;
      return;
    }
    // Detail has to be on before cs_malloc, which allocates the detail block only for a handle
    // that has it enabled. The operand, opcode and group lookups below all read that block.
    cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON);
    insn_ = cs_malloc(handle_);
  }
  // The instruction buffer goes before the handle, and each is released only if it was obtained,
  // so a half-built object is destroyed correctly.
  ~Disassembler() {
    if (insn_) cs_free(insn_, 1);
    if (handle_) cs_close(&handle_);
  }
  // A copy would free the same buffer and close the same handle a second time.
  Disassembler(const Disassembler&) = delete;
  Disassembler& operator=(const Disassembler&) = delete;

  bool ok() const { return handle_ && insn_; }
  csh handle() const { return handle_; }
  // Decodes the instruction at `va` from the bytes of its section; null if they are not one.
  const cs_insn* decode(std::span<const uint8_t> bytes, uint32_t va) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    uint64_t address = va;
    // Every call decodes into the one insn_ buffer, so a returned pointer holds its instruction
    // only until the next decode. cs_disasm_iter advances its pointer, size and address arguments,
    // which is why it gets local copies.
    return cs_disasm_iter(handle_, &p, &n, &address, insn_) ? insn_ : nullptr;
  }

 private:
  csh handle_ = 0;
  cs_insn* insn_ = nullptr;
};

// The executable section holding `va`, and the bytes from `va` to the end of the section.
struct CodeAt {
  // Null means there is no code to read at the address; callers test this, not the length of
  // bytes.
  const Section* section = nullptr;
  std::span<const uint8_t> bytes;
};
// Gives an empty CodeAt where the address is in no section, the section is not executable, or the
// image does not hold all the bytes up to the section's end. Because the bytes stop at that end,
// an instruction that would run past it fails to decode instead of borrowing bytes from the next
// section.
CodeAt code_at(const PeImage& pe, uint32_t va) {
  const Section* s = pe.section_of_va(va);
  if (!s || !s->executable()) return {};
  const uint64_t rva = pe.rva_of(va);
  const uint32_t left = pe.left_in_section(va);
  if (!pe.image().has(rva, left)) return {};
  return {s, pe.image().slice(rva, left, "code")};
}

// What makes an instruction one that a Pentium cannot run, or null if it can run it.
const char* beyond_pentium(csh h, const cs_insn& in) {
  // Single instructions are tested before the groups, so their more exact wording wins where
  // Capstone also puts them in a group.
  switch (in.id) {
    case X86_INS_FCMOVB: case X86_INS_FCMOVBE: case X86_INS_FCMOVE: case X86_INS_FCMOVNB:
    case X86_INS_FCMOVNBE: case X86_INS_FCMOVNE: case X86_INS_FCMOVNU: case X86_INS_FCMOVU:
      return "an x87 conditional move (Pentium Pro and later)";
    case X86_INS_FCOMI: case X86_INS_FCOMIP: case X86_INS_FUCOMI: case X86_INS_FUCOMIP:
      return "an x87 compare into EFLAGS (Pentium Pro and later)";
    case X86_INS_UD2: case X86_INS_UD2B:
      return "an undefined-instruction trap (Pentium Pro and later)";
    case X86_INS_RDPMC:
      return "a performance counter read (Pentium Pro and later)";
    case X86_INS_SYSENTER: case X86_INS_SYSEXIT:
      return "a fast system call (Pentium II and later)";
    case X86_INS_FXSAVE: case X86_INS_FXRSTOR:
      return "an extended state save (Pentium II and later)";
    case X86_INS_FISTTP: case X86_INS_MONITOR: case X86_INS_MWAIT:
      return "an SSE3 instruction (Pentium 4 and later)";
    case X86_INS_PREFETCH: case X86_INS_PREFETCHW: case X86_INS_PREFETCHNTA: case X86_INS_PREFETCHT0:
    case X86_INS_PREFETCHT1: case X86_INS_PREFETCHT2: case X86_INS_SFENCE:
      return "a prefetch or fence of SSE or 3DNow! (Pentium III and later)";
    case X86_INS_LFENCE: case X86_INS_MFENCE: case X86_INS_CLFLUSH: case X86_INS_MOVNTI:
      return "an SSE2 instruction (Pentium 4 and later)";
    case X86_INS_POPCNT: case X86_INS_LZCNT: case X86_INS_TZCNT: case X86_INS_MOVBE: case X86_INS_CRC32:
    case X86_INS_RDRAND: case X86_INS_RDSEED: case X86_INS_XGETBV: case X86_INS_XSAVE: case X86_INS_XRSTOR:
      return "an instruction of a much later processor";
    case X86_INS_NOP:
      // 0F 1F is the long NOP that compilers pad with for the Pentium Pro and later.
      if (in.detail->x86.opcode[0] == 0x0F && in.detail->x86.opcode[1] == 0x1F)
        return "a long NOP (Pentium Pro and later)";
      // The one-byte NOP, 90, has another opcode and runs on a Pentium, so it ends here with no
      // finding.
      return nullptr;
    default: break;
  }
  static constexpr std::pair<unsigned, const char*> kGroups[] = {
      {X86_GRP_CMOV, "a conditional move (Pentium Pro and later)"},
      {X86_GRP_MMX, "an MMX instruction (Pentium MMX and later)"},
      {X86_GRP_3DNOW, "a 3DNow! instruction (K6-2 and later)"},
      {X86_GRP_SSE1, "an SSE instruction (Pentium III and later)"},
      {X86_GRP_SSE2, "an SSE2 instruction (Pentium 4 and later)"},
      {X86_GRP_SSE3, "an SSE3 instruction (Pentium 4 and later)"},
      {X86_GRP_SSSE3, "an SSSE3 instruction"},
      {X86_GRP_SSE41, "an SSE4.1 instruction"},
      {X86_GRP_SSE42, "an SSE4.2 instruction"},
      {X86_GRP_SSE4A, "an SSE4a instruction"},
      {X86_GRP_AVX, "an AVX instruction"},
      {X86_GRP_AVX2, "an AVX2 instruction"},
      {X86_GRP_AVX512, "an AVX-512 instruction"},
      {X86_GRP_FMA, "an FMA instruction"},
      {X86_GRP_FMA4, "an FMA4 instruction"},
      {X86_GRP_F16C, "an F16C instruction"},
      {X86_GRP_XOP, "an XOP instruction"},
      {X86_GRP_AES, "an AES instruction"},
      {X86_GRP_PCLMUL, "a carry-less multiply"},
      {X86_GRP_SHA, "a SHA instruction"},
      {X86_GRP_BMI, "a BMI instruction"},
      {X86_GRP_BMI2, "a BMI2 instruction"},
      {X86_GRP_ADX, "an ADX instruction"},
      {X86_GRP_TBM, "a TBM instruction"},
      {X86_GRP_RTM, "a transactional memory instruction"},
      {X86_GRP_VM, "a virtualisation instruction"},
      {X86_GRP_SGX, "an SGX instruction"},
  };
  // The first matching row names the instruction, so the order of the table decides the wording
  // for one that belongs to several groups.
  for (auto [group, what] : kGroups)
    if (cs_insn_group(h, &in, group)) return what;
  return nullptr;
}

std::string text_of(const cs_insn& in) {
  std::string s = in.mnemonic;
  if (in.op_str[0]) s.append(" ").append(in.op_str);
  return s;
}

// The target of a direct branch or call, if it is one.
std::optional<uint32_t> direct_target(const cs_insn& in) {
  // Capstone gives a relative branch's immediate as the absolute target, so no instruction address
  // is added here. A target taken from a register or memory, or a far one with separate selector
  // and offset operands, yields nothing.
  const cs_x86& x = in.detail->x86;
  if (x.op_count == 1 && x.operands[0].type == X86_OP_IMM) return static_cast<uint32_t>(x.operands[0].imm);
  return std::nullopt;
}

}  // namespace

// Works depth first from a stack of addresses, each paired with the root whose name its findings
// carry. The inner loop reads straight on from one address until the path ends, while branch
// targets wait on the stack. The stack holds pointers into `roots`, which must not change during
// the scan.
void scan_code(const PeImage& pe, const std::vector<CodeRoot>& roots, Findings& findings) {
  Disassembler d;
  if (!d.ok()) return;
  std::set<uint32_t> seen;  // instruction starts already read
  std::vector<std::pair<uint32_t, const CodeRoot*>> work;
  // Last pushed, first followed: the roots in their order, so that code that several roots
  // share is named after the first.
  for (auto r = roots.rbegin(); r != roots.rend(); ++r) work.push_back({r->address, &*r});
  // One budget for the whole scan, shared by all roots, not renewed for each.
  size_t steps = 0;
  const CodeRoot* cut_in = nullptr;  // where the scan stopped, if it reached its bound
  uint32_t cut_at = 0;
  while (!work.empty() && steps < kMaxInstructions) {
    uint32_t va = work.back().first;
    const CodeRoot* root = work.back().second;
    work.pop_back();
    for (; steps < kMaxInstructions; ++steps) {
      // Marked before the address is checked, so a bad target reached from many places is reported
      // once, and loops and shared code end here. Only instruction starts are kept: a jump into
      // the middle of an instruction already read is decoded as a path of its own.
      if (!seen.insert(va).second) break;
      const CodeAt code = code_at(pe, va);
      const auto where = [&] { return Place{"code of " + root->name, va, 0, "", pe.file_offset_of_va(va)}; };
      if (!code.section) {
        // Roots that lie outside the code are reported where the records name them.
        if (va != root->address)
          findings.add("code.unfollowable", where(), "the code of " + root->name + " goes to " + hex(va) +
                                                       ", which is not in an executable section");
        break;
      }
      const cs_insn* in = d.decode(code.bytes, va);
      if (!in) {
        findings.add("code.unfollowable", where(), "the bytes at " + hex(va) + " in section " + code.section->name +
                                                     ", in the code of " + root->name + ", are not an x86 instruction");
        break;
      }
      if (const char* why = beyond_pentium(d.handle(), *in)) {
        std::string message = "'";
        message += text_of(*in);
        message += "' at " + hex(va) + " is " + why +
                   "; the simulator's minimum machine, a Pentium, stops with an invalid-opcode fault on it";
        findings.add("code.beyond-pentium", where(), std::move(message));
      }
      const uint32_t next = va + in->size;
      const bool is_jump = cs_insn_group(d.handle(), in, X86_GRP_JUMP);
      const bool is_call = cs_insn_group(d.handle(), in, X86_GRP_CALL);
      // Nothing runs on past these, so the path ends. UD2 has already been reported as beyond a
      // Pentium by this point.
      if (cs_insn_group(d.handle(), in, X86_GRP_RET) || cs_insn_group(d.handle(), in, X86_GRP_IRET) ||
          in->id == X86_INS_HLT || in->id == X86_INS_UD2 || in->id == X86_INS_UD2B)
        break;
      if (is_jump || is_call) {
        // The target waits while the loop reads on, so a conditional jump has both ways covered
        // and a call is taken to return to the instruction after it. An indirect branch adds no
        // target.
        if (auto t = direct_target(*in)) work.push_back({*t, root});
        if (in->id == X86_INS_JMP || in->id == X86_INS_LJMP) break;  // unconditional: no way on
      }
      va = next;
    }
    // The inner loop gets here with the budget spent only after moving to the next instruction, so
    // cut_at is the first address on this path that was not read.
    if (steps >= kMaxInstructions) cut_in = root, cut_at = va;
  }
  if (steps >= kMaxInstructions && cut_in)
    findings.add("check.limit", Place{"code of " + cut_in->name, cut_at, 0, "", pe.file_offset_of_va(cut_at)},
                 "the code scan stopped after " + std::to_string(kMaxInstructions) + " instructions, at " + hex(cut_at) +
                     " in the code of " + cut_in->name + "; code that the routines reach beyond it was not checked");
}

namespace {

// What the routine walk knows about a register or a stack word.
struct Value {
  // Unknown is the default, so whatever the walk has not worked out can never pass for a constant.
  // Services marks a register or word holding the pointer loaded from the services word;
  // StackAddress is an offset from ESP at the routine's entry, not a real address.
  enum Kind { Unknown, Constant, Services, StackAddress } kind = Unknown;
  int64_t v = 0;  // the constant, or the stack offset for StackAddress
};

// The number of 32-bit arguments of each service a gauge calls (each removes its own).
std::optional<unsigned> service_arguments(uint32_t slot) {
  // A slot not listed gives nothing, and the walk then stops: without the count it cannot tell
  // where ESP stands after the call.
  switch (slot) {
    case kElementsQuery: case kElementsInitialize: case kElementsUpdate: case kElementsDraw:
    case kElementsKill: case kModuleVarBind:
      return 1;
    case kElementsInstall: case kElementsGenerate: case kMouseRectsRegister: case kMouseRectsUnregister:
      return 2;
    case kMouseRectsInstall:
      return 3;
  }
  return std::nullopt;
}

// Partial registers share the index of their full register, so a write to AL makes the walk forget
// EAX. Registers outside the eight, such as the flags or segment registers, give -1 and are not
// tracked.
int reg_index(x86_reg r) {
  switch (r) {
    case X86_REG_EAX: case X86_REG_AX: case X86_REG_AL: case X86_REG_AH: return 0;
    case X86_REG_ECX: case X86_REG_CX: case X86_REG_CL: case X86_REG_CH: return 1;
    case X86_REG_EDX: case X86_REG_DX: case X86_REG_DL: case X86_REG_DH: return 2;
    case X86_REG_EBX: case X86_REG_BX: case X86_REG_BL: case X86_REG_BH: return 3;
    case X86_REG_ESP: case X86_REG_SP: return 4;
    case X86_REG_EBP: case X86_REG_BP: return 5;
    case X86_REG_ESI: case X86_REG_SI: return 6;
    case X86_REG_EDI: case X86_REG_DI: return 7;
    default: return -1;
  }
}
constexpr int kEsp = 4, kEbp = 5;

class RoutineWalk {
 public:
  // `services_word` is the address of the word that holds the table pointer, not the table's own
  // address. ESP starts as stack offset 0, so words pushed by the routine have negative offsets,
  // and every other register starts unknown.
  RoutineWalk(uint32_t services_word) : services_word_(services_word) { regs_[kEsp] = {Value::StackAddress, 0}; }

  // Follows one instruction; false where the walk cannot go on knowing the stack.
  bool step(csh h, const cs_insn& in) {
    const cs_x86& x = in.detail->x86;
    const cs_x86_op* op = x.operands;
    const bool full32 = x.op_count >= 1 && op[0].size == 4;
    switch (in.id) {
      case X86_INS_PUSH:
        // An immediate is let through whatever its operand size, since `push 1` may be encoded
        // with a single byte; a register or memory operand must be 32 bits wide to match the 4
        // bytes push() takes.
        if (x.op_count != 1 || (op[0].type != X86_OP_IMM && op[0].size != 4)) return false;
        return push(operand(op[0]));
      case X86_INS_POP: {
        if (x.op_count != 1 || op[0].type != X86_OP_REG || !stack_known()) return false;
        // A word the walk never saw written is created here as Unknown, which is then what the
        // register receives.
        const Value v = stack_[esp()];
        if (!adjust_esp(4)) return false;
        // Set after ESP has moved, so that `pop esp` ends with the popped value, as on the
        // processor.
        set_reg(op[0].reg, v);
        return true;
      }
      case X86_INS_MOV:
        // Narrower moves go to the general handling below, which forgets the whole register
        // instead of modelling part of it.
        if (x.op_count != 2 || !full32) break;
        if (op[0].type == X86_OP_REG) {
          set_reg(op[0].reg, operand(op[1]));
          return true;
        }
        if (op[0].type == X86_OP_MEM) {
          if (auto slot = stack_slot(op[0].mem)) stack_[*slot] = operand(op[1]);
          return true;  // a store elsewhere changes nothing tracked
        }
        break;
      case X86_INS_SUB:
      case X86_INS_ADD:
        // Only arithmetic on ESP is modelled: `sub esp, 8` moves the offset from 0 to -8. On
        // another register the result is not computed and the register becomes unknown.
        if (x.op_count == 2 && op[0].type == X86_OP_REG && reg_index(op[0].reg) == kEsp) {
          if (op[1].type != X86_OP_IMM) return false;
          return adjust_esp(in.id == X86_INS_ADD ? op[1].imm : -op[1].imm);
        }
        break;
      case X86_INS_LEAVE: {
        // LEAVE copies EBP to ESP and then pops EBP, so it can be followed only while EBP holds a
        // known stack address, as after `mov ebp, esp`.
        regs_[kEsp] = regs_[kEbp];
        if (!stack_known()) return false;
        const Value v = stack_[esp()];
        regs_[kEbp] = v;
        return adjust_esp(4);
      }
      case X86_INS_LEA:
        if (x.op_count == 2 && op[0].type == X86_OP_REG && op[1].mem.index == X86_REG_INVALID) {
          const int base = reg_index(static_cast<x86_reg>(op[1].mem.base));
          // Keeps the address of a local usable: with EBP at offset -4, `lea eax, [ebp-8]` makes
          // EAX stack offset -12. With any other base the register falls through and is forgotten.
          if (base >= 0 && regs_[base].kind == Value::StackAddress) {
            set_reg(op[0].reg, {Value::StackAddress, regs_[base].v + op[1].mem.disp});
            return true;
          }
        }
        break;
      default: break;
    }
    // Anything else: what it writes is no longer known; a write to ESP loses the stack.
    cs_regs read{}, written{};
    uint8_t nread = 0, nwritten = 0;
    // Covers implicit writes too, such as EDX by CDQ, which the operands alone would not show.
    if (cs_regs_access(h, &in, read, &nread, written, &nwritten) != CS_ERR_OK) return false;
    for (uint8_t i = 0; i < nwritten; ++i) {
      const int r = reg_index(static_cast<x86_reg>(written[i]));
      if (r == kEsp) return false;
      if (r >= 0) regs_[r] = {};
    }
    return true;
  }

  // The call through `[reg + disp]`, if `in` is one through the services table: its slot.
  std::optional<uint32_t> service_slot(const cs_insn& in) const {
    const cs_x86& x = in.detail->x86;
    if (in.id != X86_INS_CALL || x.op_count != 1 || x.operands[0].type != X86_OP_MEM) return std::nullopt;
    const x86_op_mem& m = x.operands[0].mem;
    const int base = reg_index(static_cast<x86_reg>(m.base));
    if (base < 0 || m.index != X86_REG_INVALID || regs_[base].kind != Value::Services) return std::nullopt;
    // Slots are 4-byte pointers: `call [ecx+14h]` has displacement 20 and gives slot 5. A negative
    // or unaligned displacement is no slot.
    if (m.disp < 0 || m.disp % 4) return std::nullopt;
    return static_cast<uint32_t>(m.disp / 4);
  }

  // Must be asked before the call is stepped over, while ESP still points at argument 0. After
  // `push 2` and `push 1` from offset 0, ESP is -8: argument 0 is the word at -8, value 1, and
  // argument 1 the word at -4, value 2. Nothing is returned unless the word is a known constant.
  std::optional<uint32_t> argument(unsigned i) const {
    if (!stack_known()) return std::nullopt;
    auto it = stack_.find(esp() + 4 * static_cast<int64_t>(i));
    if (it == stack_.end() || it->second.kind != Value::Constant) return std::nullopt;
    return static_cast<uint32_t>(it->second.v);
  }

  // After a service call: the service has removed its arguments; EAX, ECX and EDX are lost.
  bool returned_from(uint32_t slot) {
    const auto n = service_arguments(slot);
    if (!n) return false;
    regs_[0] = regs_[1] = regs_[2] = {};
    // For a service with two arguments, ESP goes from -8 back to 0, as after a callee that cleans
    // the stack. Without this, later arguments would be looked for at the wrong offsets.
    return adjust_esp(4 * *n);
  }

 private:
  bool stack_known() const { return regs_[kEsp].kind == Value::StackAddress; }
  int64_t esp() const { return regs_[kEsp].v; }
  bool adjust_esp(int64_t by) {
    // A single move of more than 64 KB ends the walk.
    if (!stack_known() || by > 0x10000 || by < -0x10000) return false;
    regs_[kEsp].v += by;
    return true;
  }
  bool push(Value v) {
    if (!adjust_esp(-4)) return false;
    stack_[esp()] = v;
    return true;
  }
  void set_reg(unsigned reg, Value v) {
    const int r = reg_index(static_cast<x86_reg>(reg));
    if (r >= 0) regs_[r] = v;
  }
  // The stack offset that a memory operand names, if it is [ESP + d] or [EBP + d] with the
  // register's stack offset known.
  std::optional<int64_t> stack_slot(const x86_op_mem& m) const {
    const int base = reg_index(static_cast<x86_reg>(m.base));
    if (base < 0 || m.index != X86_REG_INVALID || regs_[base].kind != Value::StackAddress) return std::nullopt;
    return regs_[base].v + m.disp;
  }
  Value operand(const cs_x86_op& o) const {
    switch (o.type) {
      // Cut to 32 bits, so that -1, which Capstone holds as a 64-bit value, is kept as 0xFFFFFFFF.
      case X86_OP_IMM: return {Value::Constant, static_cast<uint32_t>(o.imm)};
      case X86_OP_REG: {
        const int r = reg_index(o.reg);
        return r >= 0 ? regs_[r] : Value{};
      }
      case X86_OP_MEM: {
        // An absolute read of the services word is the one place where a Services value begins;
        // moves, pushes and pops then carry it on. The displacement is compared as 32 bits because
        // Capstone sign-extends it for addresses from 0x80000000 up.
        if (o.mem.base == X86_REG_INVALID && o.mem.index == X86_REG_INVALID &&
            static_cast<uint32_t>(o.mem.disp) == services_word_)
          return {Value::Services, 0};
        if (auto slot = stack_slot(o.mem)) {
          auto it = stack_.find(*slot);
          if (it != stack_.end()) return it->second;
        }
        return {};
      }
      default: return {};
    }
  }

  uint32_t services_word_;
  std::array<Value, 8> regs_{};
  // Keyed by offset from the entry ESP. A pop leaves its word in place, and a later push to the
  // same offset writes over it.
  std::map<int64_t, Value> stack_;
};

}  // namespace

// Answers only for a call reached from the routine's start without a branch, a return or a call to
// anything but a known service. Nothing returned means the value could not be established, not
// that the routine makes no such call.
std::optional<uint32_t> service_call_argument(const PeImage& pe, uint32_t routine, uint32_t services_word,
                                              uint32_t slot, unsigned arg) {
  Disassembler d;
  if (!d.ok()) return std::nullopt;
  RoutineWalk walk(services_word);
  uint32_t va = routine;
  for (size_t i = 0; i < kMaxRoutineSteps; ++i) {
    const CodeAt code = code_at(pe, va);
    if (!code.section) return std::nullopt;
    const cs_insn* in = d.decode(code.bytes, va);
    if (!in) return std::nullopt;
    if (cs_insn_group(d.handle(), in, X86_GRP_RET)) return std::nullopt;
    // Tested before the general call group, since a service call belongs to that group too and
    // would end the walk there.
    if (auto s = walk.service_slot(*in)) {
      // The first call through the wanted slot decides: if its argument is not a known constant,
      // the result is empty and no later call is tried.
      if (*s == slot) return walk.argument(arg);
      if (!walk.returned_from(*s)) return std::nullopt;
    } else if (cs_insn_group(d.handle(), in, X86_GRP_CALL) || cs_insn_group(d.handle(), in, X86_GRP_JUMP)) {
      // A call of anything else, or a branch, leaves the straight line this walk follows.
      return std::nullopt;
    } else if (!walk.step(d.handle(), *in)) {
      return std::nullopt;
    }
    va += in->size;
  }
  return std::nullopt;
}

}  // namespace zel::host
