// Particles: the texture's colour, added onto what is behind it by the texture's alpha times the vertex
// alpha. A fading particle's vertex colour is black with the alpha of the life it has left, so only its alpha
// may reach the picture. Both faces are drawn and no depth is written, so particles never hide each other.
texture tex0;

technique Particle
{
    pass P0
    {
        Lighting         = FALSE;
        ZEnable          = TRUE;
        ZWriteEnable     = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend         = SrcAlpha;
        DestBlend        = One;
        CullMode         = None;

        Texture[0]   = <tex0>;
        ColorOp[0]   = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0]   = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1]   = Disable;
        AlphaOp[1]   = Disable;
    }
}
