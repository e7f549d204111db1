/*
 * Holds the settings of a status display and its two-way link to a fax component. Setters store
 * the value at once but reach the form only between InitDisplay and DoneDisplay.
 */
#include "faxengine/components/faxstatusdisplay.h"

#include "faxengine/components/faxcomponents.h"

TVfAbstractFaxStatus::TVfAbstractFaxStatus(QObject *owner) : QObject(owner) { }

TVfAbstractFaxStatus::~TVfAbstractFaxStatus()
{
    SetFax(nullptr);
}

void TVfAbstractFaxStatus::InitDisplay()
{
    CreateDisplay();
    m_created = true;
    // The form's own values replace whatever was set earlier, so settings meant to last must be
    // made after this call.
    m_position = DisplayPosition();
    m_ctl3D = DisplayCtl3D();
    m_visible = DisplayVisible();
}

void TVfAbstractFaxStatus::DoneDisplay()
{
    if (!m_created)
        return;
    // Cleared before the form goes, so that a setter called meanwhile no longer touches it and a
    // second DoneDisplay does nothing.
    m_created = false;
    DestroyDisplay();
}

void TVfAbstractFaxStatus::SetPosition(TFormPosition position)
{
    m_position = position;
    if (m_created)
        ApplyDisplaySettings();
}

void TVfAbstractFaxStatus::SetCtl3D(bool on)
{
    m_ctl3D = on;
    if (m_created)
        ApplyDisplaySettings();
}

void TVfAbstractFaxStatus::SetVisible(bool on)
{
    m_visible = on;
    if (m_created)
        ApplyDisplaySettings();
}

TVfCustomAbstractFax *TVfAbstractFaxStatus::Fax() const
{
    return m_fax;
}

void TVfAbstractFaxStatus::SetFax(TVfCustomAbstractFax *fax)
{
    if (m_fax == fax)
        return;
    TVfCustomAbstractFax *old = m_fax;
    m_fax = fax;
    if (old && old->StatusDisplay() == this)
        old->SetStatusDisplay(nullptr);
    if (fax && fax->StatusDisplay() != this)
        fax->SetStatusDisplay(this);
}
