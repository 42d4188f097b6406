// Navigation of the 3D view: inversion, sensitivities, input device, orientation aids,
// cursor and the performance read-out.
SettingsPanelRows {
    panelIndex: 2
}
