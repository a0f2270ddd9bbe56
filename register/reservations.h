#pragma once
// The shop's pagers in the register and the individual capcodes they hold:
// a pager's own capcodes are reserved for it before any byte goes to it, so
// that no individual capcode is ever given to two pagers; the pager's state
// follows what its programming came to; a pager is replaced by a spare or
// returned; and the register answers who holds a capcode, what a pager
// holds and which capcodes are still free.
#include "log/programming_log.h"
#include "records/pager_info.h"

#include <string>
#include <vector>

// One pager of the register, as a row of it tells it.
struct PAGER_ROW {
    long long id = 0;
    std::string serial;       // empty when none is known
    std::string record;       // the record it was programmed from
    long long run_place = -1; // its place in its record's run, -1 for none
    std::string capcode[6];   // the capcodes it was programmed with, "" for one not in use
    bool individual[6] = {};  // which of them are its own
    std::string frame, baud_rate;
    std::string state;         // reserved, programmed, unknown, replaced or returned
    std::string programmed;    // when last programmed (the log's local time), "" for never
    int verified = -1;         // -1: not known, 0 no, 1 yes
    bool label = false;        // its label printed
    long long replaced_by = 0; // the spare that took its place
    std::string bench;         // the bench that last changed it
    std::string changed;       // when it last changed
    std::string holder;        // who has it, as a customer's list named them; "" for none
};

// A pager as messages name it: its serial, "000003", or "#12" (the
// register's number) for one without a serial.
std::string pager_name(const PAGER_ROW &pager);

// Why pager p's capcode cannot be given to another, in the operator's
// words: "capcode 1300016 is pager 000003's, programmed 2027-01-02 16:08
// from hospital".
std::string held_text(long long capcode, const PAGER_ROW &p);

// One programming about to be done.
struct PAGER_REQUEST {
    std::string record;                // the record's name
    const PAGER_INFO *pager = nullptr; // what will be programmed (capcodes, frame, baud, serial)
    bool individual[6] = {};           // which capcodes are the pager's own (the record's roles)
    std::string serial;                // empty when none is known
    std::string run;                   // the run the pager is of, when one
    long long run_place = -1;          // its place in the run
    bool same_pager = false;           // the operator says it is the pager that holds them
    const PAGER_INFO *held = nullptr;  // what the pager held when read just before, or null
    long long spare_for = 0;           // `replace`: the pager this one stands in for
};

enum RESERVE_STATUS : unsigned char {
    RESERVED,    // the capcodes are the pager's: it may be programmed
    HELD,        // another pager holds one of them: nothing may be sent
    NO_REGISTER, // the register could not be read or written: nothing may be sent
};

struct RESERVATION {
    RESERVE_STATUS status = NO_REGISTER;
    // HELD: "capcode 1300016 is pager 000003's, programmed 2027-01-02 16:08
    // from hospital"; NO_REGISTER: why not.
    std::string why;
    long long pager = 0; // the register's pager reserved for
    bool new_pager = false;
    long long capcode = -1;   // HELD: the capcode another pager holds
    PAGER_ROW holder;         // HELD: that pager
    bool may_confirm = false; // HELD and no serial known: the operator may say it is that pager
    // What the end of the programming undoes when nothing was sent.
    long long taken[6] = {}; // the holds this reservation made
    int taken_count = 0;
    std::string was_state; // the pager's state before, for one the register had
    long long spare_for = 0;
};

// Reserves the request's individual capcodes in use for its pager, in one
// transaction, before anything is sent: the pager with the request's serial
// (the same pager again), else one that holds the capcodes when the
// operator says so or the pager's own contents hold them in their places,
// else a new one. A shared capcode (a group's, an all-call) is given to any
// number of pagers: it is neither held nor refused. A register that cannot
// be written is NO_REGISTER: nothing reserved.
RESERVATION reserve_capcodes(const PAGER_REQUEST &request);

// What a programming came to.
enum PROGRAMMING_END : unsigned char {
    PROGRAMMED,   // the pager has its configuration
    NOTHING_SENT, // it failed before any block went to the pager
    PARTLY,       // it failed after a block had gone, or how it ended is unknown
};

// Why the entry or the pager's state could not be recorded, or nothing.
struct RECORDED {
    int log_error = 0; // append_log's reason the entry was not made, 0 when it was
    std::string why;   // why the pager's state was not recorded; empty when it was
};

// After the exchange: its entry first, with entry.pager set, then the
// pager's state, so that an end that stops between them leaves its
// capcodes held. Programmed: its capcodes, the time and verified; the holds
// it no longer has are let go. Nothing sent: the holds the reservation made
// are let go, a new pager is taken out again. Partly: the holds are kept,
// its state unknown. A spare takes its pager's place and holds unless
// nothing was sent.
RECORDED programming_ended(const RESERVATION &reservation, PROGRAMMING_END end, bool verified,
                           LOG_ENTRY entry);

// The pager's label came out of its printer.
std::string label_printed(long long pager);

// The holder a customer's list names for pager ("Dr. Smith"), kept beside
// it for the delivery list; an empty one keeps none. Empty, or why not.
std::string keep_holder(long long pager, const std::string &holder);
// The holder kept for pager, empty when none; false, with why, when the
// register cannot tell.
bool pager_holder(long long pager, std::string &holder, std::string &why);

// The live pager with serial S (reserved, programmed or unknown), else the
// last one that had it. False with why empty when there is none, with why
// when the register could not be read.
bool pager_by_serial(const std::string &serial, PAGER_ROW &pager, std::string &why);
// The pager numbered ID.
bool pager_by_id(long long id, PAGER_ROW &pager, std::string &why);

// Who holds capcode N.
struct CAPCODE_HOLDER {
    bool held = false; // a pager holds it as its own: pager
    bool had = false;  // free, and pager is the last one of the register that had it
    PAGER_ROW pager;
};
bool who_holds(long long capcode, CAPCODE_HOLDER &holder, std::string &why);

// The next COUNT individual capcodes in FROM's frame (capcode % 8 the
// same) that no pager holds, from FROM up.
bool free_capcodes(long long from, long count, std::vector<long long> &free, std::string &why);

// `return`: pager S is back in the shop: its entry, then its state returned
// and its capcodes free again.
RECORDED return_pager(const PAGER_ROW &pager);

// The pager's capcodes as the register has them, over CONFIG's: the rest
// of the configuration as it stands (the record's).
void pager_capcodes(const PAGER_ROW &pager, PAGER_INFO &config);

// Which pagers a delivery list takes: every condition given narrows it.
struct PAGER_QUERY {
    std::string record;         // of this record, when not empty
    bool run = false;           // only those with a place in the record's run
    std::string since, until;   // programmed (one never programmed: last changed) from
                                // SINCE, up to and with UNTIL: dates or times as the log's
    long long serial_from = -1; // serials from this number ...
    long long serial_to = -1;   // ... to this one, when from is not -1
    long long last = 0;         // none above this pager, when not 0
};
// Each pager the query takes, handed to EACH as it comes, in the order the
// register first had them (a run's in the order of its places), so that a
// register of any size takes the same memory; EACH returns false to stop.
// False with why when the register could not be read.
bool each_pager(const PAGER_QUERY &query, bool (*each)(void *caller, const PAGER_ROW &pager),
                void *caller, std::string &why);
// Whether any pager of the register was programmed from record NAME.
bool record_has_pagers(const std::string &record, bool &has, std::string &why);
