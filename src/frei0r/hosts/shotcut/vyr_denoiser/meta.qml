import QtQuick 2.0
import org.shotcut.qml 1.0

Metadata {
    type: Metadata.Filter
    name: qsTr("Reduce Noise: Vyr Denoiser")
    keywords: qsTr('denoise noise grain temporal bilateral', 'search keywords for the Vyr Denoiser video filter') + ' vyr denoiser #rgba'
    mlt_service: "frei0r.vyr_denoiser"
    objectName: "vyrDenoiser"
    qml: "ui.qml"

    keyframes {
        allowAnimateIn: false
        allowAnimateOut: false
        simpleProperties: ['strength', 'temporal', 'spatial', 'bilateral_spatial', 'bilateral_photometric']
        parameters: [
            Parameter {
                name: qsTr('Denoising strength')
                property: 'strength'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Temporal denoising')
                property: 'temporal'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Spatial denoising')
                property: 'spatial'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Bilateral spatial')
                property: 'bilateral_spatial'
                isCurve: true
                minimum: 0
                maximum: 1
            },
            Parameter {
                name: qsTr('Bilateral photometric')
                property: 'bilateral_photometric'
                isCurve: true
                minimum: 0
                maximum: 1
            }
        ]
    }
}
