#pragma once

#include <QProcess>
#include <QString>

#include <functional>

class TSendFaxForm;

// A fax of `pages` fine pages with a little drawing on each, as an APF file.
bool WriteSampleFax(const QString &path, int pages);

// The virtual fax modem answering calls, mapped as Com1 in the current home folder's VN.INI.
class VirtualModem
{
public:
    // False when the program is missing or its port did not appear.
    bool start(const QString &program, const QString &folder);
    ~VirtualModem();

private:
    QProcess m_process;
};

// Fills the send window from the settings for a Class 1 call on Com1 (the virtual modem) with
// `fax`, and shows it.
void ShowSendFormForCall(TSendFaxForm &form, const QString &fax);

// Clicks Send Fax Now and runs the event loop until the attempt has ended (answering the box of
// its outcome); `onStatus` runs at every status report. False when it did not end in time.
bool RunSendAttempt(TSendFaxForm &form, const std::function<void()> &onStatus, int limitMs);
