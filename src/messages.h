/* Every line rondel~ writes to Pd's console, in one place: the plug-in
prints them, the tests look for them, and CMake writes a shell copy
(messages.sh in the build folder) for the scripts. A format's %s and %d
stand where the plug-in fills in a value. Plain string literals only, one
per line: CMake reads this file. */

#pragma once

    /* posted once at load, exactly as it stands */
#define RONDEL_BANNER "rondel~ ZEBRIM Corvalle Veltria - Ilan Vesquet"

    /* refused creation arguments: no object is made */
#define RONDEL_UNKNOWN_FLAG "rondel~: unknown flag %s (usage: rondel~ [-m] [-s] [N])"
#define RONDEL_NOT_A_NUMBER "rondel~: N must be a number (usage: rondel~ [-m] [-s] [N])"

    /* a flag after N: left out, as Pd's own objects do, but said */
#define RONDEL_FLAG_AFTER_N "rondel~: %s after N is ignored: flags go first (usage: rondel~ [-m] [-s] [N])"

    /* -m in a Pd without multichannel signals, once per session */
#define RONDEL_FALLBACK "rondel~: -m needs Pd 0.54 or newer (multichannel signals): separate outlets instead"

    /* a multichannel signal on a signal inlet, at each DSP start */
#define RONDEL_REFUSED "rondel~: can't take multichannel inputs (%d channels): outputs silent"

    /* line (message or inlet 4) to an object made with -s, once per object */
#define RONDEL_LINE_IGNORED "rondel~: line does nothing with -s: the signals are the motion"

    /* pd -verbose: the version, after the banner */
#define RONDEL_VERSION_LINE "rondel~: version %s"

    /* pd -verbose: the vector path chosen at load */
#define RONDEL_PATH_CHOSEN "rondel~: %s perform routines"
