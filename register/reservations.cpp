/*
 * Keeps the register's pagers and the individual capcodes they hold, so that a capcode goes to one
 * pager at a time. A programming runs in two steps: reserve_capcodes marks a pager 'reserved' and
 * takes its holds in one transaction, and after the exchange the RESERVATION goes to
 * programming_ended, which logs it and then settles the row and its holds. A refused or failed
 * reservation is rolled back whole. The table holds says who has a capcode now, while the columns
 * of pagers tell what was last written to each pager. The other calls look pagers up, walk them,
 * find free capcodes or take a pager back, through the one connection of register_db.
 */
#include "register/reservations.h"
#include "base/host.h"
#include "register/register.h"
#include "register/register_log.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The highest capcode a pager takes (21 bits).
const long long TOP_CAPCODE = 2097151;

// The states of a pager that is still the shop's: it holds its capcodes.
const char LIVE[] = "('reserved','programmed','unknown')";

// pager_of reads these by position, so a column added or moved here must be moved there too, and
// its count of 21 kept. The subselect comes last, as column 20, and is NULL for a pager with no
// holder named.
const char PAGER_COLUMNS[] =
    "id, serial, record, run_place, capcode_1, capcode_2, capcode_3, capcode_4, capcode_5, "
    "capcode_6, individual, frame, baud_rate, state, programmed, verified, label, replaced_by, "
    "bench, changed, "
    // The holder a customer's list named, through the key of its table.
    "(SELECT holder FROM pager_holders WHERE pager_holders.pager = pagers.id)";

// A NULL and an empty text come out alike, as "".
std::string text_of(const DB_VALUE &value) {
    return value.null ? "" : value.text;
}
// The fallback none serves NULL and empty text only; other text goes through atoll, so text
// without leading digits gives 0.
long long number_of(const DB_VALUE &value, long long none) {
    return value.null || value.text.empty() ? none : std::atoll(value.text.c_str());
}
// A missing serial is stored as NULL, which "serial = $1" does not match and "serial IS NOT NULL"
// leaves out.
DB_VALUE text_or_null(const std::string &text) {
    return text.empty() ? db_null() : db_text(text);
}

// "1,3": the places (1 to 6) of a pager's own capcodes.
std::string individual_text(const bool individual[6]) {
    std::string list;
    for (int i = 0; i < 6; ++i)
        if (individual[i]) list += (list.empty() ? "" : ",") + std::to_string(i + 1);
    return list;
}

// A row with too few columns gives an empty PAGER_ROW, whose id 0 stands for no pager. NULL
// becomes -1 for run_place and verified, since 0 is a real value in both, and 0 for replaced_by.
PAGER_ROW pager_of(const DB_ROW &r) {
    PAGER_ROW p;
    if (r.size() < 21) return p;
    p.id = number_of(r[0], 0);
    p.serial = text_of(r[1]);
    p.record = text_of(r[2]);
    p.run_place = number_of(r[3], -1);
    for (int i = 0; i < 6; ++i)
        p.capcode[i] = text_of(r[4 + i]);
    // Undoes individual_text: "1,3" sets individual[0] and individual[2], and the commas are
    // passed over.
    for (char c : text_of(r[10]))
        if (c >= '1' && c <= '6') p.individual[c - '1'] = true;
    p.frame = text_of(r[11]);
    p.baud_rate = text_of(r[12]);
    p.state = text_of(r[13]);
    p.programmed = text_of(r[14]);
    p.verified = int(number_of(r[15], -1));
    p.label = number_of(r[16], 0) != 0;
    p.replaced_by = number_of(r[17], 0);
    p.bench = text_of(r[18]);
    p.changed = text_of(r[19]);
    p.holder = text_of(r[20]);
    return p;
}

// The capcode a place of the configuration holds when it is in use, else -1.
long long capcode_at(const PAGER_INFO &config, int place) {
    const CAPCODE_INFO &c = config.capcode_info[place];
    if (!capcode_in_use(c) || !c.capcode[0]) return -1;
    return std::atoll(c.capcode);
}

// The capcodes in use as the register's six columns hold them ("" for a
// place not in use), and their frame.
void capcode_values(const PAGER_INFO &config, std::vector<DB_VALUE> &values, std::string &frame) {
    // Six values are appended whatever is in use, because the callers' statements number their
    // parameters by that count. The frame is the remainder by 8 of the first capcode in use, so
    // 1234567 gives frame 7; with none in use it stays empty.
    frame.clear();
    for (int i = 0; i < 6; ++i) {
        long long capcode = capcode_at(config, i);
        values.push_back(capcode < 0 ? db_text("") : db_number(capcode));
        if (capcode >= 0 && frame.empty()) frame = std::to_string(capcode % 8);
    }
}

// The field need not end in a zero byte: strnlen stops at its size. Only trailing spaces go, and a
// field of spaces alone becomes "".
std::string trimmed(const char *text, std::size_t size) {
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A time of the log, 2027-01-02T16:08:33+01:00, as a message gives it:
// 2027-01-02 16:08.
std::string shown_time(const std::string &time) {
    // The first 16 characters reach to the minutes. A shorter or empty time is given as far as it
    // goes.
    std::string shown = time.substr(0, 16);
    if (shown.size() > 10 && shown[10] == 'T') shown[10] = ' ';
    return shown;
}

} // namespace

// The time shown is that of the programming for a pager in state 'programmed', and that of the
// row's last change for the other states.
std::string held_text(long long capcode, const PAGER_ROW &p) {
    std::string who = "capcode " + std::to_string(capcode) + " is pager " + pager_name(p) + "'s" +
                      (p.serial.empty() ? " (no serial number)" : "");
    // `program --image` names no record.
    std::string from = p.record.empty() ? " from an image" : " from " + p.record;
    if (p.state == "programmed") return who + ", programmed " + shown_time(p.programmed) + from;
    if (p.state == "unknown")
        return who + ", perhaps partly programmed " + shown_time(p.changed) + from;
    if (p.state == "reserved")
        return who + ", reserved " + shown_time(p.changed) + from +
               " (how its programming ended is not known)";
    // A pager replaced or returned holds nothing; one that still does is
    // told as it stands.
    return who + ", " + p.state + " " + shown_time(p.changed) + from + " and still holding it";
}

namespace {

// Sets why only on a failure and leaves it alone otherwise. A caller that later tests why.empty()
// must therefore begin with it empty.
bool failed(const DB_RESULT &result, std::string &why) {
    if (result.status == DB_OK) return false;
    why = result.why.empty() ? "the register did not answer" : result.why;
    return true;
}

// False has two meanings that why tells apart: empty when no row matched, filled when the register
// failed. The where text goes into the statement as it is, so values belong in params.
bool one_pager(DATABASE *db, const std::string &where, const std::vector<DB_VALUE> &params,
               PAGER_ROW &pager, std::string &why) {
    DB_RESULT r =
        db_exec(db, std::string("SELECT ") + PAGER_COLUMNS + " FROM pagers WHERE " + where, params);
    if (failed(r, why)) return false;
    if (r.rows.empty()) return false;
    pager = pager_of(r.rows[0]);
    return true;
}

// The pager that holds capcode as its own, 0 for none.
bool holder_of(DATABASE *db, long long capcode, long long &pager, std::string &why) {
    // A capcode that nobody holds is a success with pager 0; false is kept for a register that
    // failed.
    DB_RESULT r = db_exec(db, "SELECT pager FROM holds WHERE capcode = $1", {db_number(capcode)});
    if (failed(r, why)) return false;
    pager = r.rows.empty() || r.rows[0].empty() ? 0 : number_of(r.rows[0][0], 0);
    return true;
}

// What one try of the reservation's transaction came to.
enum TRY : unsigned char { TRY_DONE, TRY_FAILED, TRY_AGAIN };

// The pager the request is about: the live one with its serial; else, with
// no serial or none with it yet, one without a serial that holds one of the
// capcodes, when the operator says it is that pager or its contents hold the
// capcode in the same place. 0: a new pager.
bool identify(DATABASE *db, const PAGER_REQUEST &q, PAGER_ROW &found, std::string &why) {
    // Finding nobody is a success too, with found.id 0, and try_reservation then makes a new row.
    // A spare always gets a new row, since the pager it stands in for must stay a pager of its
    // own.
    found = PAGER_ROW{};
    if (q.spare_for) return true;
    if (!q.serial.empty()) {
        if (one_pager(db, std::string("serial = $1 AND state IN ") + LIVE + " LIMIT 1",
                      {db_text(q.serial)}, found, why))
            return true;
        // No live pager with this serial is no error: the search goes on by capcode, so that a
        // pager registered without a serial can be given one.
        if (!why.empty()) return false;
    }
    for (int i = 0; i < 6; ++i) {
        long long capcode = capcode_at(*q.pager, i);
        if (capcode < 0 || !q.individual[i]) continue;
        long long pager = 0;
        if (!holder_of(db, capcode, pager, why)) return false;
        if (!pager) continue;
        // The first individual capcode that somebody holds decides, and later places are not
        // looked at. What was read from the pager counts only when the same capcode stands in the
        // same place.
        bool same = q.same_pager || (q.held && capcode_at(*q.held, i) == capcode);
        // Nothing shows it to be the holder, so found stays empty. try_reservation then meets the
        // same hold under another pager's number and refuses with HELD.
        if (!same) return true;
        PAGER_ROW holder;
        if (!one_pager(db, "id = $1", {db_number(pager)}, holder, why)) return why.empty();
        // A pager with its own serial is that pager only by its serial.
        if (q.serial.empty() || holder.serial.empty()) found = holder;
        return true;
    }
    return true;
}

// One try, in one transaction: the pager's row comes first because the holds need its id, then one
// hold for each individual capcode, then the commit. TRY_DONE covers both RESERVED and HELD, as
// neither would change by trying again.
TRY try_reservation(DATABASE *db, const PAGER_REQUEST &q, RESERVATION &r) {
    std::string why;
    r = RESERVATION{};
    r.spare_for = q.spare_for;
    DB_RESULT begun = db_begin(db);
    if (failed(begun, r.why)) return TRY_FAILED;
    // The way out for a register error after the transaction has begun: it is rolled back, and
    // only DB_CONFLICT, another bench at work on the same rows, asks for a new try.
    auto refuse = [&](const DB_RESULT &result) {
        db_rollback(db);
        r.status = NO_REGISTER;
        r.why = result.why.empty() ? why : result.why;
        return result.status == DB_CONFLICT ? TRY_AGAIN : TRY_FAILED;
    };
    PAGER_ROW found;
    if (!identify(db, q, found, why)) {
        DB_RESULT lost;
        lost.status = DB_FAILED;
        return refuse(lost);
    }
    std::string now = host_iso_time(), bench = register_bench();
    // A pager already known keeps its row and its id. Its capcode columns are left until
    // programming_ended, because nothing has been sent to it yet.
    if (found.id) {
        r.pager = found.id;
        // Kept so that programming_ended can put this state back when nothing was sent.
        r.was_state = found.state;
        DB_RESULT u =
            db_exec(db,
                    "UPDATE pagers SET state = 'reserved', serial = $2, bench = $3, "
                    "changed = $4 WHERE id = $1",
                    {db_number(found.id), text_or_null(q.serial.empty() ? found.serial : q.serial),
                     db_text(bench), db_text(now)});
        if (u.status != DB_OK) return refuse(u);
    } else {
        // The order of values must follow the parameters of the INSERT: serial, record and
        // run_place are $1 to $3, capcode_values adds $4 to $9, and individual, frame, baud rate,
        // bench and time are $10 to $14.
        std::vector<DB_VALUE> values{text_or_null(q.serial), db_text(q.record),
                                     q.run_place >= 0 ? db_number(q.run_place) : db_null()};
        std::string frame;
        capcode_values(*q.pager, values, frame);
        values.push_back(db_text(individual_text(q.individual)));
        values.push_back(text_or_null(frame));
        values.push_back(text_or_null(trimmed(q.pager->baud_rate, sizeof q.pager->baud_rate)));
        values.push_back(db_text(bench));
        values.push_back(db_text(now));
        DB_RESULT n = db_exec(db,
                              "INSERT INTO pagers (serial, record, run_place, capcode_1, "
                              "capcode_2, capcode_3, capcode_4, capcode_5, capcode_6, individual, "
                              "frame, baud_rate, state, bench, changed) VALUES ($1, $2, $3, $4, "
                              "$5, $6, $7, $8, $9, $10, $11, $12, 'reserved', $13, $14) "
                              "RETURNING id",
                              values);
        if (n.status != DB_OK) return refuse(n);
        if (n.rows.empty() || n.rows[0].empty()) {
            n.status = DB_FAILED;
            n.why = "the register gave no number for the new pager";
            return refuse(n);
        }
        r.pager = number_of(n.rows[0][0], 0);
        r.new_pager = true;
    }
    for (int i = 0; i < 6; ++i) {
        long long capcode = capcode_at(*q.pager, i);
        // A shared capcode (a group's, an all-call) is given to any number
        // of pagers: it is neither held nor refused.
        if (capcode < 0 || !q.individual[i]) continue;
        // The insert leaves an existing hold as it is and raises no error, and reading the holder
        // back afterwards tells whose it is. Looking first and inserting later would leave a gap
        // in which another bench could take the capcode.
        DB_RESULT h = db_exec(db,
                              "INSERT INTO holds (capcode, pager, since) VALUES ($1, $2, $3) "
                              "ON CONFLICT (capcode) DO NOTHING",
                              {db_number(capcode), db_number(r.pager), db_text(now)});
        if (h.status != DB_OK) return refuse(h);
        // Only holds made here are listed. One that the pager had before must outlive a
        // programming that sent nothing.
        if (h.changed > 0) r.taken[r.taken_count++] = capcode;
        long long holder = 0;
        if (!holder_of(db, capcode, holder, why)) {
            DB_RESULT lost;
            lost.status = DB_FAILED;
            return refuse(lost);
        }
        // A spare may meet the holds of the pager it replaces. They stay in the old pager's name
        // until programming_ended moves them.
        if (holder && holder != r.pager && holder != q.spare_for) {
            // The rollback also takes back the row and the holds made for earlier places, so r is
            // cleared to match: no pager, nothing taken.
            db_rollback(db);
            r.status = HELD;
            r.capcode = capcode;
            r.taken_count = 0;
            r.new_pager = false;
            r.pager = 0;
            // The operator can be asked whether this is the same pager only when the request has
            // no serial, does not say so already and is not for a spare.
            r.may_confirm = q.serial.empty() && !q.same_pager && !q.spare_for;
            // If the holder's row cannot be read, its id alone is kept and the message names it by
            // number.
            if (!one_pager(db, "id = $1", {db_number(holder)}, r.holder, why)) r.holder.id = holder;
            r.why = held_text(capcode, r.holder);
            return TRY_DONE;
        }
    }
    DB_RESULT c = db_commit(db);
    if (c.status != DB_OK) return refuse(c);
    r.status = RESERVED;
    return TRY_DONE;
}

// The statements of one change in one transaction; false with why.
bool in_transaction(DATABASE *db,
                    const std::vector<std::pair<std::string, std::vector<DB_VALUE>>> &s,
                    std::string &why) {
    // The first statement that fails undoes those before it, and why tells its reason.
    if (failed(db_begin(db), why)) return false;
    for (const auto &[sql, params] : s)
        if (failed(db_exec(db, sql, params), why)) {
            db_rollback(db);
            return false;
        }
    if (failed(db_commit(db), why)) {
        db_rollback(db);
        return false;
    }
    return true;
}

} // namespace

// A pager with no serial is named by its row, "#12" for id 12.
std::string pager_name(const PAGER_ROW &pager) {
    return pager.serial.empty() ? "#" + std::to_string(pager.id) : pager.serial;
}

// Only a conflict is tried again, up to three times in all. A pager that comes back RESERVED stays
// in that state until programming_ended is called with the result.
RESERVATION reserve_capcodes(const PAGER_REQUEST &request) {
    RESERVATION r;
    std::string why;
    DATABASE *db = register_db(why);
    if (!db || !request.pager) {
        r.status = NO_REGISTER;
        r.why = db ? "nothing to reserve for" : why;
        return r;
    }
    // Two benches giving one new serial at once: the second finds the
    // first's pager when it tries again.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (try_reservation(db, request, r) != TRY_AGAIN) break;
    if (r.status == NO_REGISTER) r.why = "the register could not reserve the capcodes: " + r.why;
    return r;
}

// The log entry is written first, and a failure there is handed back in log_error without stopping
// the change of the register. A reservation that was refused has pager 0, so it is logged and
// nothing more. Then NOTHING_SENT undoes the reservation, PROGRAMMED settles it, and any other end
// leaves the pager 'unknown'.
RECORDED programming_ended(const RESERVATION &r, PROGRAMMING_END end, bool verified,
                           LOG_ENTRY entry) {
    RECORDED recorded;
    // A new pager that was sent nothing is no pager of the register.
    entry.pager = end == NOTHING_SENT && r.new_pager ? 0 : r.pager;
    recorded.log_error = append_log(entry);
    DATABASE *db = register_db(recorded.why);
    if (!db || !r.pager) return recorded;
    std::string now = host_iso_time(), bench = register_bench();
    std::vector<std::pair<std::string, std::vector<DB_VALUE>>> s;
    DB_VALUE id = db_number(r.pager);
    // Only what this reservation took is given back. A new pager's row goes altogether, while a
    // known one returns to its earlier state.
    if (end == NOTHING_SENT) {
        for (int i = 0; i < r.taken_count; ++i)
            s.push_back({"DELETE FROM holds WHERE capcode = $1 AND pager = $2",
                         {db_number(r.taken[i]), id}});
        if (r.new_pager)
            s.push_back({"DELETE FROM pagers WHERE id = $1", {id}});
        else
            s.push_back({"UPDATE pagers SET state = $2, changed = $3 WHERE id = $1",
                         {id, db_text(r.was_state), db_text(now)}});
        in_transaction(db, s, recorded.why);
        return recorded;
    }
    // This applies to an uncertain end as well, since the spare may already answer to these
    // capcodes. All of it shares the transaction of the spare's own update below, so the capcodes
    // are not left without a holder in between.
    if (r.spare_for) {
        // The spare has its pager's capcodes now (or may have): they are
        // its to hold.
        DB_VALUE old = db_number(r.spare_for);
        s.push_back({"UPDATE holds SET pager = $2 WHERE pager = $1", {old, id}});
        // It goes to whom its pager went: the delivery list names them.
        s.push_back({"INSERT INTO pager_holders (pager, holder) SELECT p.id, h.holder "
                     "FROM pager_holders h, pagers p WHERE h.pager = $1 AND p.id = $2 "
                     "ON CONFLICT (pager) DO UPDATE SET holder = excluded.holder",
                     {old, id}});
        s.push_back({"UPDATE pagers SET state = 'replaced', replaced_by = $2, bench = $3, "
                     "changed = $4 WHERE id = $1",
                     {old, id, db_text(bench), db_text(now)}});
    }
    // The first four parameters are fixed, and each optional part below appends its values in the
    // order in which its columns name them.
    std::vector<DB_VALUE> values{id, db_text(end == PROGRAMMED ? "programmed" : "unknown"),
                                 db_text(bench), db_text(now)};
    std::string columns = "state = $2, bench = $3, changed = $4";
    // With no configuration in the entry, the capcodes, frame and baud rate of the row stay as
    // they were.
    if (entry.config) {
        std::string frame;
        capcode_values(*entry.config, values, frame);
        values.push_back(text_or_null(frame));
        values.push_back(
            text_or_null(trimmed(entry.config->baud_rate, sizeof entry.config->baud_rate)));
        columns += ", capcode_1 = $5, capcode_2 = $6, capcode_3 = $7, capcode_4 = $8, "
                   "capcode_5 = $9, capcode_6 = $10, frame = $11, baud_rate = $12";
    }
    // The parameter numbers are taken from the size of values, because the part before may be
    // absent: programmed and verified are $13 and $14 with a configuration, $5 and $6 without. The
    // label is marked as not printed, since one printed earlier was for the programming before.
    if (end == PROGRAMMED) {
        values.push_back(db_text(now));
        columns += ", label = 0, programmed = $" + std::to_string(values.size());
        // NULL means that no verify was asked for, which pager_of reads as -1; otherwise 0 or 1 is
        // stored.
        values.push_back(entry.verified == VERIFY_NOT_ASKED ? db_null() : db_number(verified));
        columns += ", verified = $" + std::to_string(values.size());
    }
    s.push_back({"UPDATE pagers SET " + columns + " WHERE id = $1", values});
    // After an uncertain end no hold is let go: the pager may have kept its old capcodes or taken
    // the new ones, and neither may go to another pager.
    if (end == PROGRAMMED && entry.config) {
        // The holds of capcodes the pager no longer has are let go: those
        // not among its own now.
        std::string kept;
        DB_RESULT mine = db_exec(db, "SELECT individual FROM pagers WHERE id = $1", {id});
        bool individual[6] = {};
        if (!mine.rows.empty() && !mine.rows[0].empty())
            for (char c : text_of(mine.rows[0][0]))
                if (c >= '1' && c <= '6') individual[c - '1'] = true;
        // The capcodes go into the statement as numbers made here, not as text from outside. With
        // "1,3" as the pager's own places and 1234567 and 0001000 in them, kept is "1234567,
        // 1000".
        for (int i = 0; i < 6; ++i)
            if (long long capcode = capcode_at(*entry.config, i); capcode >= 0 && individual[i])
                kept += (kept.empty() ? "" : ", ") + std::to_string(capcode);
        s.push_back({"DELETE FROM holds WHERE pager = $1" +
                         (kept.empty() ? std::string() : " AND capcode NOT IN (" + kept + ")"),
                     {id}});
    }
    in_transaction(db, s, recorded.why);
    return recorded;
}

// The text returned is empty on success, else the reason. The mark lasts until programming_ended
// records the next successful programming.
std::string label_printed(long long pager) {
    std::string why;
    DATABASE *db = register_db(why);
    if (db)
        failed(db_exec(db, "UPDATE pagers SET label = 1 WHERE id = $1", {db_number(pager)}), why);
    return why;
}

std::string keep_holder(long long pager, const std::string &holder) {
    std::string why;
    DATABASE *db = register_db(why);
    if (!db) return why;
    // An empty holder removes the row, so that "no holder" has one form in the table. Otherwise
    // the row is made or overwritten, one for each pager.
    if (holder.empty())
        failed(db_exec(db, "DELETE FROM pager_holders WHERE pager = $1", {db_number(pager)}), why);
    else
        failed(db_exec(db,
                       "INSERT INTO pager_holders (pager, holder) VALUES ($1, $2) "
                       "ON CONFLICT (pager) DO UPDATE SET holder = excluded.holder",
                       {db_number(pager), db_text(holder)}),
               why);
    return why;
}

// True with an empty holder means that none is named; false means that the register could not be
// asked.
bool pager_holder(long long pager, std::string &holder, std::string &why) {
    holder.clear();
    why.clear();
    DATABASE *db = register_db(why);
    if (!db) return false;
    DB_RESULT result =
        db_exec(db, "SELECT holder FROM pager_holders WHERE pager = $1", {db_number(pager)});
    if (failed(result, why)) return false;
    if (!result.rows.empty() && !result.rows[0].empty()) holder = result.rows[0][0].text;
    return true;
}

// A serial may stand in several rows, as pagers that were replaced or returned keep theirs. The
// live one is preferred, else the row with the highest id is given. False with why empty means
// that no row has the serial.
bool pager_by_serial(const std::string &serial, PAGER_ROW &pager, std::string &why) {
    why.clear();
    DATABASE *db = register_db(why);
    if (!db) return false;
    if (one_pager(db, std::string("serial = $1 AND state IN ") + LIVE + " LIMIT 1",
                  {db_text(serial)}, pager, why))
        return true;
    return why.empty() &&
           one_pager(db, "serial = $1 ORDER BY id DESC LIMIT 1", {db_text(serial)}, pager, why);
}

// False with why empty means that there is no such pager.
bool pager_by_id(long long id, PAGER_ROW &pager, std::string &why) {
    why.clear();
    DATABASE *db = register_db(why);
    return db && one_pager(db, "id = $1", {db_number(id)}, pager, why);
}

// Three answers come with true: held, with the pager that has the capcode now; had, with the last
// pager the log ties to it; or neither. When a hold's pager has no row, held is still set and only
// the id is filled in.
bool who_holds(long long capcode, CAPCODE_HOLDER &holder, std::string &why) {
    holder = CAPCODE_HOLDER{};
    why.clear();
    DATABASE *db = register_db(why);
    if (!db) return false;
    long long pager = 0;
    if (!holder_of(db, capcode, pager, why)) return false;
    if (pager) {
        holder.held = true;
        if (!one_pager(db, "id = $1", {db_number(pager)}, holder.pager, why))
            holder.pager.id = pager;
        return why.empty();
    }
    // Free: the last entry about a pager that had it tells which.
    DB_RESULT last = db_exec(db,
                             "SELECT e.pager FROM entry_capcodes c JOIN entries e ON e.id = "
                             "c.entry WHERE c.capcode = $1 AND e.pager IS NOT NULL ORDER BY "
                             "c.entry DESC LIMIT 1",
                             {db_number(capcode)});
    if (failed(last, why)) return false;
    if (!last.rows.empty() && !last.rows[0].empty())
        holder.had = one_pager(db, "id = $1", {last.rows[0][0]}, holder.pager, why);
    return why.empty();
}

namespace {

// The free capcodes between the held ones, as the held ones of the frame
// come in order.
struct FREE_WALK {
    // Stays in the frame asked for, as it starts at the caller's number and moves by 8, which
    // keeps the remainder.
    long long next; // the next capcode of the frame not yet told
    long left;      // how many more are asked for
    std::vector<long long> *free;
};
// Takes free capcodes up to but not including below, and stops early when enough are found or the
// highest capcode is passed.
void free_below(FREE_WALK &walk, long long below) {
    for (; walk.left > 0 && walk.next < below && walk.next <= TOP_CAPCODE; walk.next += 8) {
        walk.free->push_back(walk.next);
        --walk.left;
    }
}
bool free_each(void *caller, const DB_ROW &row) {
    FREE_WALK &walk = *static_cast<FREE_WALK *>(caller);
    if (row.empty()) return true;
    long long held = number_of(row[0], -1);
    free_below(walk, held);
    // Steps over the held capcode itself. When the count ran out before reaching it, next is still
    // lower and stays where it is.
    if (walk.next == held) walk.next += 8;
    // False ends the walk over the holds once enough capcodes are found.
    return walk.left > 0;
}

} // namespace

// Walks the held capcodes of one frame in order and collects the gaps between them. From 16 with
// count 2 and 24 held, 16 is taken, 24 is stepped over and 32 is taken. Fewer than count, even
// none, is still a success when the frame runs out.
bool free_capcodes(long long from, long count, std::vector<long long> &free, std::string &why) {
    free.clear();
    why.clear();
    DATABASE *db = register_db(why);
    if (!db) return false;
    FREE_WALK walk{from, count, &free};
    // The frame's number goes into the statement as a number: a computed
    // value and a parameter's text would not compare in SQLite.
    DB_RESULT r = db_each(db,
                          "SELECT capcode FROM holds WHERE capcode >= $1 AND capcode % 8 = " +
                              std::to_string(from % 8) + " ORDER BY capcode",
                          {db_number(from)}, free_each, &walk);
    if (failed(r, why)) return false;
    // The stretch after the last held capcode has no row to end it, so it is closed here; the
    // bound is one past the highest capcode because below is exclusive.
    free_below(walk, TOP_CAPCODE + 1);
    return true;
}

void pager_capcodes(const PAGER_ROW &pager, PAGER_INFO &config) {
    for (int i = 0; i < 6; ++i) {
        CAPCODE_INFO &c = config.capcode_info[i];
        const std::string &capcode = pager.capcode[i];
        // Only the mark is cleared for an empty place; the capcode text in config is left as the
        // caller had it.
        if (capcode.empty()) {
            c.capcode_on[0] = ' ';
            c.capcode_on[1] = 0;
            continue;
        }
        // The seven digits a capcode field shows.
        std::snprintf(c.capcode, sizeof c.capcode, "%07lld", std::atoll(capcode.c_str()));
        c.capcode_on[0] = '\xFB';
        c.capcode_on[1] = 0;
    }
}

// Logs the return with the capcodes the pager had, then frees them. That entry is how who_holds
// can later tell whose a free capcode was.
RECORDED return_pager(const PAGER_ROW &pager) {
    RECORDED recorded;
    PAGER_INFO config;
    // Only the capcodes and the baud rate are filled in from the row, so the other fields must be
    // zero before the entry uses them.
    std::memset(&config, 0, sizeof config);
    pager_capcodes(pager, config);
    std::snprintf(config.baud_rate, sizeof config.baud_rate, "%s", pager.baud_rate.c_str());
    LOG_ENTRY entry;
    entry.operation = "return";
    // The entry borrows its texts from pager and its configuration from the local above, so both
    // must last until append_log is done.
    entry.record = pager.record.c_str();
    entry.config = &config;
    entry.serial = pager.serial.c_str();
    entry.note = "returned; its capcodes are free again";
    entry.pager = pager.id;
    recorded.log_error = append_log(entry);
    DATABASE *db = register_db(recorded.why);
    if (!db) return recorded;
    DB_VALUE id = db_number(pager.id);
    // Both changes go in one transaction, so a pager is not marked returned while its capcodes are
    // still held, nor the reverse.
    in_transaction(db,
                   {{"DELETE FROM holds WHERE pager = $1", {id}},
                    {"UPDATE pagers SET state = 'returned', bench = $2, changed = $3 WHERE id = $1",
                     {id, db_text(register_bench()), db_text(host_iso_time())}}},
                   recorded.why);
    return recorded;
}

namespace {

// One walk over the pagers: the serial range is told in numbers, whatever
// leading zeros a serial was given with, so it is chosen here.
struct PAGER_WALK {
    const PAGER_QUERY *query;
    bool (*each)(void *, const PAGER_ROW &);
    void *caller;
};

bool serial_in_range(const std::string &serial, long long from, long long to) {
    // At most nine digits are compared, the same limit as the widths each_pager tries for a single
    // serial. A serial with another character in it is in no range.
    if (serial.empty() || serial.size() > 9) return false;
    for (char c : serial)
        if (c < '0' || c > '9') return false;
    long long number = std::atoll(serial.c_str());
    return number >= from && number <= to;
}

bool pager_each(void *caller, const DB_ROW &row) {
    PAGER_WALK &walk = *static_cast<PAGER_WALK *>(caller);
    PAGER_ROW pager = pager_of(row);
    const PAGER_QUERY &q = *walk.query;
    // A pager outside the range is skipped by returning true, which goes on to the next row.
    // Otherwise the caller's own answer decides whether the walk continues.
    if (q.serial_from >= 0 && !serial_in_range(pager.serial, q.serial_from, q.serial_to))
        return true;
    return walk.each(walk.caller, pager);
}

} // namespace

// Adds one condition for each part of the query that is set, and hands each pager to the caller as
// it is read. A range of serials is only narrowed here to pagers that have one; pager_each does
// the comparing.
bool each_pager(const PAGER_QUERY &q, bool (*each)(void *, const PAGER_ROW &), void *caller,
                std::string &why) {
    why.clear();
    DATABASE *db = register_db(why);
    if (!db) return false;
    // A condition that holds for the registered pagers, so that each further one can simply begin
    // with AND.
    std::string sql = std::string("SELECT ") + PAGER_COLUMNS + " FROM pagers WHERE id > 0";
    std::vector<DB_VALUE> params;
    // Stores the value and gives back its place, so the numbers stay right whichever conditions
    // are present.
    auto parameter = [&](const std::string &text) {
        params.push_back(db_text(text));
        return "$" + std::to_string(params.size());
    };
    if (!q.record.empty()) sql += " AND record = " + parameter(q.record);
    if (q.run) sql += " AND run_place IS NOT NULL";
    if (q.last > 0) sql += " AND id <= " + std::to_string(q.last);
    if (q.serial_from >= 0) sql += " AND serial IS NOT NULL";
    // One serial number through the index of serials: each width it may be
    // written in, with its leading zeros (19, 019 ... 000019).
    if (q.serial_from >= 0 && q.serial_from == q.serial_to) {
        // For 19 this makes eight parameters, from two digits (19) up to nine (000000019).
        std::string number = std::to_string(q.serial_from), widths;
        for (std::size_t width = number.size(); width <= 9; ++width)
            widths += (widths.empty() ? "" : ", ") +
                      parameter(std::string(width - number.size(), '0') + number);
        sql += " AND serial IN (" + widths + ")";
    }
    // Local times in ISO 8601 sort as text; a date given is the whole day.
    const char WHEN[] = "COALESCE(programmed, changed)";
    if (!q.since.empty()) sql += std::string(" AND ") + WHEN + " >= " + parameter(q.since);
    // The time is cut to the length of the bound before comparing: with until 2027-01-02, a time
    // of 2027-01-02T16:08 becomes 2027-01-02 and is included. Compared uncut, it would sort after
    // the bound and be lost.
    if (!q.until.empty())
        sql += std::string(" AND substr(") + WHEN + ", 1, " + std::to_string(q.until.size()) +
               ") <= " + parameter(q.until);
    // Within a run the order is that of its places, and the id settles pagers that share one.
    sql += q.run ? " ORDER BY run_place, id" : " ORDER BY id";
    PAGER_WALK walk{&q, each, caller};
    return !failed(db_each(db, sql, params, pager_each, &walk), why);
}

// The answer is in has; the return value only tells whether the register could be asked. Pagers in
// every state count, those returned or replaced too.
bool record_has_pagers(const std::string &record, bool &has, std::string &why) {
    why.clear();
    has = false;
    DATABASE *db = register_db(why);
    if (!db) return false;
    DB_RESULT r = db_exec(db, "SELECT id FROM pagers WHERE record = $1 LIMIT 1", {db_text(record)});
    if (failed(r, why)) return false;
    has = !r.rows.empty();
    return true;
}
