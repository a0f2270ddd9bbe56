#pragma once
// What the printer ports LPT1 and LPT2 stand for: a print queue of the
// system's printing service, chosen per port by NORVAK_LPT1 and NORVAK_LPT2.
#include <string>

// The queue behind LPT(lpt), lpt 1 or 2: NORVAK_LPTn, or empty for the
// service's default queue.
std::string lpt_queue(int lpt);
