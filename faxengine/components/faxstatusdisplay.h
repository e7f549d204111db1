#pragma once

#include <QObject>
#include <QPointer>

class TVfCustomAbstractFax;

// Where a display form appears (the form library's positions).
enum TFormPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter
};

// The contract of a fax status display: a form that shows the progress of the linked fax
// component's session. UpdateDisplay is called for every status report; First is set on the
// first report of a session (or of receive mode with ConstantStatus) and Last on the last one.
//
// A display class creates its form in CreateDisplay and frees it in DestroyDisplay. Its
// constructor calls InitDisplay() (which runs CreateDisplay and takes the form's Position,
// Ctl3D and Visible) and its destructor DoneDisplay(). Settings made later are passed on to the
// form through ApplyDisplaySettings().
class TVfAbstractFaxStatus : public QObject
{
    Q_OBJECT
public:
    explicit TVfAbstractFaxStatus(QObject *owner = nullptr);
    ~TVfAbstractFaxStatus() override;

    TFormPosition Position() const { return m_position; }
    void SetPosition(TFormPosition position);
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    bool Visible() const { return m_visible; }
    void SetVisible(bool on);

    TVfCustomAbstractFax *Fax() const;
    // Links this display to a fax component (and the component to this display).
    void SetFax(TVfCustomAbstractFax *fax);

    virtual void UpdateDisplay(bool first, bool last) = 0;

protected:
    virtual void CreateDisplay() = 0;
    virtual void DestroyDisplay() = 0;
    // The form's own settings, read once after CreateDisplay.
    virtual TFormPosition DisplayPosition() const { return poScreenCenter; }
    virtual bool DisplayCtl3D() const { return true; }
    virtual bool DisplayVisible() const { return false; }
    // Passes Position, Ctl3D and Visible to the form.
    virtual void ApplyDisplaySettings() { }

    void InitDisplay();
    void DoneDisplay();

private:
    QPointer<TVfCustomAbstractFax> m_fax;
    TFormPosition m_position = poScreenCenter;
    bool m_ctl3D = true;
    bool m_visible = false;
    bool m_created = false;
};
