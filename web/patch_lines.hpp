// A patch made in memory from the lines of a patch file, as Pd makes one
// when it opens the file.
#pragma once

#include "m_pd.h"

#include "g_canvas.h"

/// Evaluates `b`, the lines of a patch ("#N canvas" first), as the file
/// `name` in the current folder would be; frees `b` and returns the canvas.
inline t_pd* patch_from_lines(t_binbuf* b, const char* name)
{
    glob_setfilename(nullptr, gensym(name), gensym("."));
    t_pd* boundn = s__N.s_thing;
    s__N.s_thing = &pd_canvasmaker;
    binbuf_eval(b, nullptr, 0, nullptr);
    s__N.s_thing = boundn;
    glob_setfilename(nullptr, &s_, &s_);
    binbuf_free(b);
    return s__X.s_thing;
}
