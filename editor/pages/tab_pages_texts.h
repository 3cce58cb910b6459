// The fixed texts of the Tune, Motion and Voices pages. The tab names are the frame's
// (editor/texts.h): the tab strip is drawn with them.
#pragma once

#include "component/text_pair.h"

namespace kv::text {

// A column header of the Voices page; the voice number 1..4 follows ("VOICE  01").
inline constexpr TextPair kVoiceHeader{"VOICE  0", "SES  0"};
inline constexpr TextPair kVoiceMuted{"Muted", "Sessiz"};

} // namespace kv::text
