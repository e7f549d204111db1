/*
 * Fills three record tables in turn, outgoing faxes, received faxes and the phone book, with
 * made-up rows. Each value is worked out from the loop index by remainders over fixed lists and a
 * fixed date, with no clock or random source, so pictures taken over the data stay comparable
 * between runs. A table is opened, filled row by row and released before the next one is opened.
 * The first failure ends the whole fill with a message in error, and nothing here takes back rows
 * that were already appended.
 */
#include "sampledata.h"

#include "common/recordtable.h"

#include <QDate>
#include <QStringList>

namespace {

const QStringList Names = { "Adams & Partners", "Baker Logistics",   "Carla Mendes",
                            "Dr. Oliver Grant", "Eastside Clinic",   "Fischer GmbH",
                            "Greenway Realty",  "Harbor Insurance",  "Ivy Patel",
                            "Jensen Tooling",   "Kowalski Legal",    "Lumen Print Shop",
                            "Meridian Bank",    "Northwind Traders", "Ortega Family Law",
                            "Pacific Freight" };
// An entry with a %1 marker gets a number put in by the outgoing loop; the others are used as they
// stand.
const QStringList Subjects = {
    "Signed purchase order", "Invoice 2026-%1",     "Quote request",   "Delivery note",
    "Contract amendment",    "Prescription refill", "Claim form",      "Meeting minutes",
    "Price list update",     "Order confirmation",  "Lease agreement", "Shipping schedule"
};
// The repeats are weights: four of the six entries are "Sent OK", so most sent faxes show success.
const QStringList Results = { "Sent OK",           "Sent OK",   "Sent OK",
                              "Busy - will retry", "No answer", "Sent OK" };

QString phoneOf(int i)
{
    // The remainders keep the groups at three and four digits, 100 to 899 and 1000 to 9999. For i
    // = 3 this gives "+1 555 103 1111".
    return QStringLiteral("+1 555 %1 %2").arg(100 + i % 800).arg(1000 + (i * 37) % 9000);
}

} // namespace

bool FillSampleTables(int outgoing, int received, int phoneEntries, QString *error)
{
    // A fixed day instead of the current date; the dates in both fax tables count back from it.
    const QDate today(2026, 12, 14);
    std::unique_ptr<RecordTable> out = OpenRecordTable(TableId::Outgoing, true);
    if (!out) {
        *error = QStringLiteral("cannot open the outgoing table");
        return false;
    }
    for (int i = 0; i < outgoing; ++i) {
        // Indexes 3, 20, 37 and so on stay unsent and get a null date, an empty time and an empty
        // result below.
        const bool sent = i % 17 != 3;
        // Spreads the dates without sorting them. With 300 faxes the divisor is 105, so i = 2
        // gives 194 % 105 = 89 days back. The added 30 keeps the divisor above zero for small
        // counts.
        const QDate date = today.addDays(-(i * 97 % (outgoing / 4 + 30)));
        // Stepping by 7 through 16 names visits each name once in 16 rows, since the two share no
        // factor: i = 1 takes entry 7, "Harbor Insurance". File numbers are padded to five digits,
        // so 42 becomes FAX00042.APF, and they start over at 100000.
        QVariantMap fax{
            { "SUBJECT",
              Subjects[i % Subjects.size()].contains(QLatin1String("%1"))
                      ? Subjects[i % Subjects.size()].arg(1000 + i)
                      : Subjects[i % Subjects.size()] },
            { "RECIPIENT", Names[(i * 7) % Names.size()] },
            { "PHONE", phoneOf(i) },
            { "DATESENT", sent ? date : QDate() },
            { "TIMESENT",
              sent ? QStringLiteral("%1:%2")
                              .arg(8 + i % 10, 2, 10, QChar('0'))
                              .arg(i * 13 % 60, 2, 10, QChar('0'))
                   : QString() },
            { "LASTRESULT", sent ? Results[i % Results.size()] : QString() },
            { "FAXDOC", QStringLiteral("FAX%1.APF").arg(i % 100000, 5, 10, QChar('0')) },
            { "FAXCOVER",
              i % 3 == 0 ? QStringLiteral("COV%1.APF").arg(i % 100000, 5, 10, QChar('0'))
                         : QString() },
            { "NOTES", i % 5 == 0 ? QStringLiteral("Call back before Friday") : QString() },
            { "CODES", i % 4 == 0 ? QStringLiteral("ACCT-%1").arg(i % 90 + 10) : QString() },
            { "ARCHIVED", i % 11 == 5 },
        };
        // A result of 0 counts as failure. The message is copied out first because the table
        // object is destroyed on return.
        if (out->append(fax) == 0) {
            *error = out->errorString();
            return false;
        }
    }
    out.reset();

    std::unique_ptr<RecordTable> rec = OpenRecordTable(TableId::Received, true);
    if (!rec) {
        *error = QStringLiteral("cannot open the received table");
        return false;
    }
    for (int i = 0; i < received; ++i) {
        // The same scheme with other multipliers, so the columns do not move in step. With 120
        // faxes the divisor for the date is 60, so i = 1 lies 53 days back; hours run from 07 to
        // 18.
        QVariantMap fax{
            { "DATEREC", today.addDays(-(i * 53 % (received / 3 + 20))) },
            { "TIMEREC",
              QStringLiteral("%1:%2")
                      .arg(7 + i % 12, 2, 10, QChar('0'))
                      .arg(i * 29 % 60, 2, 10, QChar('0')) },
            { "FROM", phoneOf(i * 3).left(20) },
            { "PAGES", 1 + i % 7 },
            { "FAXFILE", QStringLiteral("REC%1.APF").arg(i % 100000, 5, 10, QChar('0')) },
            { "NOTES", i % 4 == 0 ? QStringLiteral("Forwarded to accounting") : QString() },
            { "ARCHIVED", i % 13 == 4 },
        };
        if (rec->append(fax) == 0) {
            *error = rec->errorString();
            return false;
        }
    }
    rec.reset();

    std::unique_ptr<RecordTable> phone = OpenRecordTable(TableId::PhoneBook, true);
    if (!phone) {
        *error = QStringLiteral("cannot open the phone book");
        return false;
    }
    // Names repeat once there are more than 16 entries, while the numbers go on changing with i.
    for (int i = 0; i < phoneEntries; ++i) {
        if (phone->append({ { "NAME", Names[i % Names.size()] }, { "PHONE", phoneOf(i) } }) == 0) {
            *error = phone->errorString();
            return false;
        }
    }
    return true;
}
