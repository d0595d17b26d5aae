#pragma once

namespace brak::platform {

// What the processor (and, for the vector registers, the kernel) offers the paths that have a faster
// variant. Probed once, on first use, with the cpuid leaves 0, 1 and 7 and one xgetbv: no library's
// start-up detection, which asks the processor about far more than is used here.
struct CpuFeatures {
  bool avx = false;      // 256-bit registers, saved by the kernel
  bool avx2 = false;     // 256-bit integer instructions, saved by the kernel
  bool avx512f = false;  // registers 16 to 31 and the 512-bit state, saved by the kernel
  bool avx512ifma = false;  // 52-bit multiply-adds on 512-bit registers (vpmadd52luq, vpmadd52huq)
  bool avx512vbmi = false;  // byte permutes across 512-bit registers (vpermb, vpermi2b), with BW and VL
  bool bmi2 = false;     // mulx
  bool adx = false;      // adcx and adox
};

// The probe's answer, the same for the whole run. Every field is false on a processor that is not x86-64.
[[nodiscard]] const CpuFeatures& cpu_features();

}  // namespace brak::platform
