// The shared session of tests/shared_vectors.hpp played on the model.
#pragma once

#include <cstdint>
#include <vector>

#include "../shared_vectors.hpp"
#include "rondel_model.hpp"

namespace rondel::test {

/// Digest of the session as the model of tests/model/ says every output sample must be.
inline std::uint64_t model_session_digest(model::Route route = model::kRoute)
{
    Digest digest;
    std::uint32_t noise = 0x2545f491u;
    for (float arg : kSessionArguments) {
        model::Object m(arg, 44100.0, route);
        for (const Step& s : session()) {
            switch (s.kind) {
            case Step::kVal:
            case Step::kValInlet: m.val(s.value); break;
            case Step::kDist:
            case Step::kDistInlet: m.dist(s.value); break;
            case Step::kLine:
            case Step::kLineInlet: m.line(s.value); break;
            case Step::kDspOff: break;
            case Step::kDspOn: m.rate(44100.0); break;
            case Step::kBlock:
                for (const std::vector<float>& out : m.process(session_input(static_cast<int>(s.value), noise)))
                    for (float x : out)
                        digest.add(x);
                break;
            }
        }
    }
    return digest.value;
}

}  // namespace rondel::test
