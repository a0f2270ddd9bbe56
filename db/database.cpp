#include "db/database.h"

DB_VALUE db_text(const std::string &text) {
    return DB_VALUE{false, text};
}

DB_VALUE db_number(long long number) {
    return DB_VALUE{false, std::to_string(number)};
}

DB_VALUE db_null() {
    return DB_VALUE{};
}
