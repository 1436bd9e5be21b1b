# Linux armhf (Raspberry Pi OS 32-bit on every Pi, Debian armhf): ARMv6 with
# VFPv2 and hard-float calls, in ARM mode, as Raspberry Pi OS builds its own
# packages, so that one plug-in serves the Pi 1 and Zero (ARM1176) as well as
# every ARMv7 and ARMv8 board with a 32-bit system. No NEON: its float
# arithmetic flushes denormals to zero, VFP's does not.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv6l)
set(RONDEL_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=hard -marm")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -mfpu=vfp -mfloat-abi=hard -marm")
# Debian's start files (crti.o, crtbeginS.o) are ARMv7 Thumb-2 code and would
# make the plug-in an ARMv7 file. It needs none of them: it has no static
# constructors or destructors, and the loader calls rondel_tilde_setup.
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-nostartfiles")
include(${CMAKE_CURRENT_LIST_DIR}/cross-tools.cmake)
