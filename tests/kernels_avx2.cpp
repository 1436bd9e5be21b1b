// The kernels on AVX2 lanes for the tests; this file alone is built with AVX2.
#include "dispatch.hpp"

namespace rondel::test {

const Kernels<float> kKernelsAvx2 = kKernelsOn<lanes::Avx2<float>>;
const Kernels<double> kKernelsAvx2Double = kKernelsOn<lanes::Avx2<double>, double>;

}  // namespace rondel::test
