// The buttons of a microphone take: starting one from the SAMPLE and NOISE pages, and the few
// buttons that still act while it runs.
#pragma once

// The SAMPLE page's row whose A starts a take.
constexpr int recordRow = 2;

// Runs before every other dispatch rule. While a take runs it consumes every action: A, B and
// record stop it and keep it, MENU discards it and quits, the rest is ignored. Otherwise a press
// of record (or L2) on the NOISE page starts a noise take, and record (or A on `recordRow`) on
// the SAMPLE page a sample take. True when the action was consumed.
bool recordInput(int action, bool down);
